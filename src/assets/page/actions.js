
/* ===== Actions =====
   Every command in one place: its name, the button it drives, its label,
   tooltip, accessible label and keyboard shortcut. The wiring below sets the
   buttons from here and the key handler looks shortcuts up here, taking the
   first entry whose key matches and whose `when` holds; it suppresses the
   key's own action unless the entry says `keepDefault`. A shortcut of the
   song view names its `mode` and what it does (`help`, `keys` when the key
   is printed otherwise): the keys panel lists it from there. */
const ACTIONS = [
  // Shell
  { name: 'newSong', btn: 'newBtn', label: '＋ שיר חדש', run: newSong },
  { name: 'key', btn: 'keyBtn', run: openKey },
  { name: 'about', btn: 'aboutBtn', label: '?', tip: 'אודות ותנאי שימוש', aria: 'אודות ותנאי שימוש',
    run: () => openAbout(false) },
  { name: 'toastClose', btn: 'toastX', label: '×', aria: 'סגירת ההודעה', run: hideToast },
  { name: 'askYes', btn: 'askYes', run: () => answerAsk(true) },
  { name: 'askNo', btn: 'askNo', label: 'ביטול', key: 'Escape', when: () => escapeTarget() === 'ask',
    run: () => answerAsk(false) },
  { name: 'askClose', btn: 'askX', label: '×', aria: 'סגירה', run: () => answerAsk(false) },

  // Key and about dialogs
  { name: 'keyNotice', btn: 'keyNoticeBtn', label: 'להגדרת המפתח', run: openKey },
  { name: 'keyClose', btn: 'keyX', label: '×', aria: 'סגירה', key: 'Escape',
    when: () => escapeTarget() === 'key', run: closeKey },
  { name: 'keyShow', btn: 'keyShow', label: '👁', aria: 'הצגת המפתח', run: keyShow },
  { name: 'openStudio', btn: 'openStudio', label: 'פתיחת Google AI Studio', run: () => openURL(STUDIO_URL) },
  { name: 'openTerms', btn: 'openTerms', label: 'התנאים של Google', run: () => openURL(TERMS_URL) },
  { name: 'keySave', btn: 'keySave', label: 'בדיקה ושמירה', key: 'Enter',
    when: e => S.dlg.key && e.target === $('keyIn') && !e.isComposing, run: keySave },
  { name: 'keyClear', btn: 'keyClear', label: 'מחיקת המפתח', run: keyClear },
  { name: 'aboutClose', btn: 'aboutX', label: '×', aria: 'סגירה', key: 'Escape',
    when: () => escapeTarget() === 'about', run: closeAbout },
  { name: 'keysClose', btn: 'keysX', label: '×', aria: 'סגירה', key: 'Escape',
    when: () => escapeTarget() === 'keys', run: closeKeys },
  { name: 'openTerms2', btn: 'openTerms2', label: 'תנאים של Google', run: () => openURL(TERMS_URL) },
  { name: 'start', btn: 'start', label: 'מתחילים', run: agreeStart },

  // New song
  { name: 'pick', btn: 'drop', run: pickFile },   // named by its own text, see index.html
  { name: 'newClose', btn: 'nX', label: '×', aria: 'ביטול', run: closeNew },
  { name: 'transcribe', btn: 'nGo', label: '🎙️ תמלול השיר', run: nGo },
  { name: 'manual', btn: 'nManual', label: '✍️ אסנכרן את המילים בעצמי',
    tip: 'בלי בינה מלאכותית: מסנכרנים את המילים בעצמכם בהקשה', run: nManual },
  { name: 'importForm', btn: 'nImport', label: '📄 יש לכם קובץ מילים? LRC, SRT, VTT', run: pickLyrics },

  // Song view
  { name: 'again', btn: 'sAgain', label: '🎙️ תמלול מחדש', run: again },
  { name: 'deleteSong', btn: 'sDel', label: '🗑 מחיקה', run: deleteSong },
  { name: 'tap', btn: 'tapBtn', label: '⏱ סנכרון בהקשה', tip: 'מנגנים את השיר ולוחצים בתחילת כל שורה',
    run: toggleTap },
  { name: 'earlier', btn: 'shMinus', label: '⏪ \u200e-0.5 שנ׳', tip: 'כל המילים יופיעו חצי שנייה מוקדם יותר',
    run: () => shiftAll(-0.5) },
  { name: 'later', btn: 'shPlus', label: '\u200e+0.5 שנ׳ ⏩', tip: 'כל המילים יופיעו חצי שנייה מאוחר יותר',
    run: () => shiftAll(0.5) },
  { name: 'addLine', btn: 'addLine', label: '＋ שורה', run: addLine },
  { name: 'importSong', btn: 'impBtn', label: '📄 ייבוא מילים מקובץ',
    tip: 'המילים והזמנים מקובץ LRC, SRT, VTT או טקסט, במקום המילים שכאן', run: pickLyrics },
  // The video's own button, made with each video player (song.js).
  { name: 'fullScreen', tip: 'מסך מלא עם הכתוביות', aria: 'מסך מלא עם הכתוביות', run: toggleFullScreen },
  { name: 'review', btn: 'revBtn', tip: 'עוברים על השורות האלה אחת אחרי השנייה', run: toggleReview },
  { name: 'keys', btn: 'keysBtn', label: '⌨️ מקשים', tip: 'המקשים של המסך הזה', key: '?', mode: 'song',
    help: 'רשימת המקשים (החלון הזה)', when: songKeys, run: openKeys },
  // Space and Enter tap while tapping (even on a focused button); Space
  // alone plays and pauses otherwise. A held key taps once.
  { name: 'tapNow', btn: 'tapNow', label: '👆 עכשיו!', key: ' ', mode: 'tap', help: 'השורה מתחילה עכשיו',
    when: e => S.tapping && songKeys(e), run: e => { if (!(e && e.repeat)) tapNow(); } },
  { name: 'tapEnter', key: 'Enter', mode: 'tap', help: 'השורה מתחילה עכשיו',
    when: e => S.tapping && songKeys(e), run: e => { if (!e.repeat) tapNow(); } },
  { name: 'tapBack', btn: 'tapBack', label: '↶ חזרה שורה', run: tapBack },
  { name: 'tapEnd', btn: 'tapEnd', label: 'סיום', key: 'Escape', mode: 'tap', help: 'סיום הסנכרון',
    when: e => S.tapping && songKeys(e), run: endTap },
  // The review's keys act only while it is on (even on a focused button).
  { name: 'revTap', btn: 'revTap', label: '👆 עכשיו!', tip: 'השורה מתחילה ברגע הזה', key: ' ', mode: 'review',
    help: 'השורה מתחילה עכשיו, ולשורה הבאה', when: reviewKeys, run: e => { if (!(e && e.repeat)) reviewTap(); } },
  { name: 'revOk', btn: 'revOk', label: '✓ הזמן נכון', tip: 'השורה במקום: עוברים לשורה הבאה', key: 'Enter',
    mode: 'review', help: 'הזמן נכון, ולשורה הבאה', when: reviewKeys,
    run: e => { if (!(e && e.repeat)) reviewAccept(); } },
  { name: 'revEarlier', btn: 'revMinus', label: '⏪ \u200e-0.1', tip: 'השורה תתחיל עשירית שנייה מוקדם יותר',
    key: 'ArrowLeft', keys: 'Alt+←', mode: 'review', help: 'עשירית שנייה מוקדם יותר, ושוב',
    when: e => e.altKey && reviewKeys(e), run: () => reviewNudge(-REVIEW_STEP) },
  { name: 'revLater', btn: 'revPlus', label: '\u200e+0.1 ⏩', tip: 'השורה תתחיל עשירית שנייה מאוחר יותר',
    key: 'ArrowRight', keys: 'Alt+→', mode: 'review', help: 'עשירית שנייה מאוחר יותר, ושוב',
    when: e => e.altKey && reviewKeys(e), run: () => reviewNudge(REVIEW_STEP) },
  { name: 'revAgain', btn: 'revAgain', label: '↻ שוב', tip: 'משמיעים שוב משתי שניות לפני השורה',
    key: 'r', code: 'KeyR', keys: 'R', mode: 'review', help: 'שוב משתי שניות לפני השורה',
    when: e => !e.altKey && !e.ctrlKey && !e.metaKey && reviewKeys(e), run: replayLine },
  { name: 'revEnd', btn: 'revEnd', label: 'סיום', tip: 'יציאה מהבדיקה', key: 'Escape', mode: 'review',
    help: 'יציאה מהבדיקה', when: reviewKeys, run: endReview },
  { name: 'playPause', key: ' ', mode: 'song', help: 'ניגון והשהיה', when: songKeys,
    run: e => { if (!e.repeat) playPause(); } },
  // The rows as one Tab stop: the arrows move between rows and fields (grid.js).
  { name: 'rowDown', key: 'ArrowDown', mode: 'rows', help: 'לאותו שדה בשורה הבאה', when: gridKeys,
    run: e => gridRow(e, 1) },
  { name: 'rowUp', key: 'ArrowUp', mode: 'rows', help: 'לאותו שדה בשורה הקודמת', when: gridKeys,
    run: e => gridRow(e, -1) },
  { name: 'cellLeft', key: 'ArrowLeft', mode: 'rows', help: 'לשדה או לכפתור שליד (בשדה: מקצה הטקסט)',
    keepDefault: true, when: gridKeys, run: e => gridSide(e, true) },
  { name: 'cellRight', key: 'ArrowRight', mode: 'rows', help: 'לשדה או לכפתור שליד (בשדה: מקצה הטקסט)',
    keepDefault: true, when: gridKeys, run: e => gridSide(e, false) },
  { name: 'rowStart', key: 'Home', mode: 'rows', help: 'לתחילת השורה או לסופה (מכפתור)',
    when: e => gridKeys(e) && onButton(e), run: e => gridEnd(e, false) },
  { name: 'rowEnd', key: 'End', mode: 'rows', help: 'לתחילת השורה או לסופה (מכפתור)',
    when: e => gridKeys(e) && onButton(e), run: e => gridEnd(e, true) },
  { name: 'firstRow', key: 'Home', keys: 'Ctrl+Home', mode: 'rows', help: 'לשורה הראשונה או האחרונה',
    when: e => gridKeys(e, true), run: e => gridRow(e, -Infinity) },
  { name: 'lastRow', key: 'End', keys: 'Ctrl+End', mode: 'rows', help: 'לשורה הראשונה או האחרונה',
    when: e => gridKeys(e, true), run: e => gridRow(e, Infinity) },
  { name: 'pageUp', key: 'PageUp', keys: 'Page Up', mode: 'rows', help: 'מסך שורות למעלה או למטה', when: gridKeys,
    run: e => gridRow(e, -pageRows()) },
  { name: 'pageDown', key: 'PageDown', keys: 'Page Down', mode: 'rows', help: 'מסך שורות למעלה או למטה',
    when: gridKeys, run: e => gridRow(e, pageRows()) },

  // Export panel
  { name: 'docx', btn: 'eDocx', label: '📄 Word', cap: 'דף מילים מעוצב', run: () => exportSong('docx') },
  { name: 'pdf', btn: 'ePdf', label: '📕 PDF', cap: 'דף מילים', run: () => exportSong('pdf') },
  { name: 'print', btn: 'ePrint', label: '🖨️ הדפסה', cap: 'דף מילים', run: printSong },
  { name: 'srt', btn: 'eSrt', label: '🎬 כתוביות SRT', cap: 'לסרטונים ולנגנים', run: () => exportSong('srt') },
  { name: 'srtHe', btn: 'eSrtHe', label: '🎬 כתוביות תרגום', cap: 'רק העברית', run: () => exportSong('srt-he') },
  { name: 'vtt', btn: 'eVtt', label: '🎬 כתוביות VTT', cap: 'לנגנים באתרים', run: () => exportSong('vtt') },
  { name: 'vttHe', btn: 'eVttHe', label: '🎬 תרגום VTT', cap: 'רק העברית', run: () => exportSong('vtt-he') },
  { name: 'lrc', btn: 'eLrc', label: '🎤 קריוקי LRC', cap: 'לנגני מוזיקה', run: () => exportSong('lrc') },
  { name: 'txt', btn: 'eTxt', label: '🗒️ טקסט', cap: 'TXT פשוט', run: () => exportSong('txt') },
  { name: 'folder', btn: 'eFolder', label: '📂 התיקייה', run: openFolder },
];
