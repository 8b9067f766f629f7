// The wizard's button keys where the toolkit gives them from anywhere in the
// wizard already: nothing to add.
#include "app/wizard_keys.h"

void LetWizardButtonsTakeTheirKeys(wxWizard*) {}
