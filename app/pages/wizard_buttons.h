// The wizard's Next and Back buttons as the pages use them: either may be
// missing, and a missing one is skipped.
#pragma once

class wxWindow;

struct WizardButtons {
    explicit WizardButtons(wxWindow* wizard);

    void Enable(bool nextEnabled, bool backEnabled);
    // Presses Next as a click would arrive; nothing when there is no Next.
    void PressNext();

    wxWindow* next;
    wxWindow* back;
};
