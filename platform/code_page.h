// The system code page of this platform is UTF-8, whatever locale the
// process runs in: file names pass to and from wxWidgets as UTF-8 too, so a
// machine root, a game directory or an uninstaller path with non-ASCII
// characters names the same file everywhere.
#pragma once

// Call once at start-up, before any file name goes through wxWidgets.
void UseSystemCodePageForFileNames();
