// Every route's handler. The router (router.cpp) puts them in its table; each
// group lives in a file of its own.
#pragma once

#include <string>

#include "export/export_file.h"
#include "shell/app.h"
#include "web/http.h"

namespace web {

// state_endpoints.cpp
base::Status stateEndpoint(shell::App& app, Response& res, Request& req);
base::Status pingEndpoint(shell::App& app, Response& res, Request& req);

// settings_endpoints.cpp
base::Status acceptEndpoint(shell::App& app, Response& res, Request& req);
base::Status optionsEndpoint(shell::App& app, Response& res, Request& req);
base::Status settingsEndpoint(shell::App& app, Response& res, Request& req);

// upload_endpoint.cpp, media_route.cpp
base::Status uploadEndpoint(shell::App& app, Response& res, Request& req);
void mediaRoute(shell::App& app, Request& req, Response& res);

// import_endpoint.cpp
base::Status importEndpoint(shell::App& app, Response& res, Request& req);

// transcribe_endpoints.cpp
base::Status modelsEndpoint(shell::App& app, Response& res, Request& req);
base::Status transcribeEndpoint(shell::App& app, Response& res, Request& req);
base::Status transcribeCancelEndpoint(shell::App& app, Response& res, Request& req);

// project_endpoints.cpp
base::Status projectsEndpoint(shell::App& app, Response& res, Request& req);
base::Status projectEndpoint(shell::App& app, Response& res, Request& req);
base::Status projectSaveEndpoint(shell::App& app, Response& res, Request& req);
base::Status projectDeleteEndpoint(shell::App& app, Response& res, Request& req);
// previous_lines_endpoint.cpp: {"id"} -> {"lines": the lines a transcription
// replaced, or null when the song keeps none}
base::Status projectPreviousEndpoint(shell::App& app, Response& res, Request& req);

// peaks_endpoints.cpp: a song's stored waveform, read (GET) and written (POST)
base::Status peaksGetEndpoint(shell::App& app, Response& res, Request& req);
base::Status peaksPostEndpoint(shell::App& app, Response& res, Request& req);

// sound_endpoint.cpp: a song's sound, sent raw as a WAV file (store/sound.h)
base::Status soundEndpoint(shell::App& app, Response& res, Request& req);

// print_export_endpoints.cpp
// `printPage` is the print page as `fill` left it.
void printRoute(shell::App& app, const std::string& printPage, Request& req, Response& res);
base::Status printEndpoint(shell::App& app, Response& res, Request& req);
base::Status exportEndpoint(shell::App& app, Response& res, Request& req);
// The answer of every route that wrote a file into the export folder: its
// name and path, then only what applies of the rest of `done`.
void replyExported(Response& res, const exports::Exported& done);
// Moves a song's newest export of a kind onto the earlier file it was saved
// beside (`exports::replaceEarlier`); the page asks it when the user chooses.
base::Status exportReplaceEndpoint(shell::App& app, Response& res, Request& req);

// booklet_endpoints.cpp: the songbook's print page ("/book", as "/print"
// takes the token or a one-use key of its own), its address, its export.
void bookRoute(shell::App& app, const std::string& printPage, Request& req, Response& res);
base::Status bookletPrintEndpoint(shell::App& app, Response& res, Request& req);
base::Status bookletEndpoint(shell::App& app, Response& res, Request& req);
base::Status openEndpoint(shell::App& app, Response& res, Request& req);

// video_endpoints.cpp: a karaoke video in ordered pieces (exports::VideoStreams).
// start {"id", "ext", "size", "replace"} -> {"stream", "name"}; piece ?s=&at=
// with the bytes as the body -> {"received"}; finish ?s= with the file's final
// head as the body -> {"name", "path", "earlier"?, "replaced"?}; cancel {"stream"}.
base::Status videoStartEndpoint(shell::App& app, Response& res, Request& req);
base::Status videoPieceEndpoint(shell::App& app, Response& res, Request& req);
base::Status videoFinishEndpoint(shell::App& app, Response& res, Request& req);
base::Status videoCancelEndpoint(shell::App& app, Response& res, Request& req);

}  // namespace web
