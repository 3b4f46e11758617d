// Rules shared by the lyrics sheets (plain text, Word document, print page;
// the print page's script repeats both in JavaScript).
#pragma once

#include <string_view>
#include <vector>

#include "store/project.h"

namespace exports {

// A pause longer than this between a line's start and the previous line's end
// begins a new stanza.
inline constexpr double kStanzaPause = 3.5;

// Whether lines[i] begins a new stanza: it is not the first line, and the
// user marked it so (Stanza) or its Start lies more than `kStanzaPause`
// seconds after the End of the line stored before it. Overlaps (negative
// pauses) never split.
bool startsStanza(const std::vector<store::Line>& lines, size_t i);

// The lines grouped into stanzas, in their stored order.
std::vector<std::vector<const store::Line*>> stanzas(const std::vector<store::Line>& lines);

// The name of a voice as the sheets and the WebVTT voice tags write it:
// "קול 1", "קול 2", "יחד" (both), "כולם" (everyone).
std::string_view voiceName(store::Voice v);

// The label a sheet puts above lines[i]: the name of its voice where it
// differs from the voice of the line before (the first line's from
// everyone's), else empty. A song without voices has no label.
std::string_view voiceLabel(const std::vector<store::Line>& lines, size_t i);

// The direction test: the first code point that is either in the Hebrew block
// (U+0590..U+05FF) or an ASCII letter decides; an ASCII letter means left to
// right. A text with neither counts as right to left.
bool leftToRight(std::string_view text);

}  // namespace exports
