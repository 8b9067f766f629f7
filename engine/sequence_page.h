// What the install and uninstall sequences take from the page that runs them:
// the run options they read, and the few things they ask of the page (its
// progress text, the agreement, its buttons, its done flag). The sequences
// know nothing else of the wizard. They never end the program: how a run
// ended is their result (engine/sequence_end.h).
#pragma once

#include <optional>
#include <string>

class wxTextCtrl;

struct SequenceOptions {
    bool noErrorsTga = false;         // the two TessSvcA creation errors stay silent
    bool installDlls = false;         // write the game client files
    bool installNoOverwrite = false;  // keep game client files that exist
    std::string installDllsPath;      // the game directory (UTF-8)
    bool showAgreement = true;        // neither "i-accept-the-tg-eula" nor "u" given
    bool uninstallSwitch = false;     // "u": the running program removes itself at restart
    bool noUninstall = false;         // "no-uninstall": no uninstall registration
    std::optional<std::string> uninstallerPathOption;  // "uninstaller-path", when given
    std::optional<std::string> game;  // "game": recorded by an install, taken off by an uninstall
    bool allowDowngrade = false;      // "allow-downgrade": a newer installation is replaced
};

class SequencePage {
  public:
    virtual ~SequencePage() = default;

    // The text control that every progress line goes to.
    virtual wxTextCtrl* ProgressText() = 0;
    // Shows the agreement modally; returns whether it was accepted.
    virtual bool ShowAgreement() = 0;
    // Enables or disables the wizard's Next and Back buttons.
    virtual void EnableNextAndBack(bool next, bool back) = 0;
    // The run has completed.
    virtual void SetDone() = 0;
};
