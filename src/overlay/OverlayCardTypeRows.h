#pragma once

class QLabel;
class QWidget;

namespace cardora {

class ImageDropZoneView;
class OverlayEditorState;
class OverlayViewModel;

// The editor rows that only one card type shows, each with the editor's
// side padding: the cloze buttons, the grammar exercise type, the
// vocabulary translation and the grammar card's image field.
class OverlayCardTypeRows {
public:
    static QWidget* clozeRow(OverlayEditorState* state);
    static QWidget* grammarRow(OverlayViewModel* viewModel, OverlayEditorState* state);
    // Hands back the label that shows the translation.
    static QWidget* translationRow(QLabel*& text);
    // Hands back the drop zone.
    static QWidget* imageField(OverlayViewModel* viewModel, ImageDropZoneView*& zone);
};

} // namespace cardora
