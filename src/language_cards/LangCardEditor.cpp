#include "language_cards/LangCardEditor.h"

namespace cardora {

LangCardEditor::~LangCardEditor() = default;

} // namespace cardora
