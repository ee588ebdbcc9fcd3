#pragma once

#include <QString>
#include <QWidget>

namespace cardora {

class Pasteboard;
class UrlOpener;

// One numbered step of the installation help.
struct InstructionStep {
    int number = 0;
    QString title;
    QString description;
    QString icon; // symbol name
};

// One help link: its label and the address it opens.
struct HelpLink {
    QString text;
    QString url;

    // Opens the address with the default handler; nothing when it is not a URL.
    void open(UrlOpener& opener) const;
};

// The content of the AnkiConnect installation help window: six steps, the
// add-on code with a Copy button, help links and a Close button. It keeps no
// state of its own. The clipboard and the address opener are the
// platform's and must outlive the view.
class AnkiConnectInstructionsView : public QWidget {
    Q_OBJECT
public:
    AnkiConnectInstructionsView(Pasteboard& pasteboard, UrlOpener& urlOpener, QWidget* parent = nullptr);

    static QList<InstructionStep> steps();
    static QList<HelpLink> helpLinks();

    // Replaces the clipboard's content with the add-on code as plain text.
    void copyAddonCode();
    // Closes the window this view is shown in.
    void closeWindow();

private:
    Pasteboard& m_pasteboard;
    UrlOpener& m_urlOpener;
};

} // namespace cardora
