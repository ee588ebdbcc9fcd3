#pragma once

#include <QString>
#include <QWidget>

namespace cardora {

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
    void open() const;
};

// The content of the AnkiConnect installation help window: six steps, the
// add-on code with a Copy button, help links and a Close button. It keeps no
// state of its own.
class AnkiConnectInstructionsView : public QWidget {
    Q_OBJECT
public:
    explicit AnkiConnectInstructionsView(QWidget* parent = nullptr);

    static QList<InstructionStep> steps();
    static QList<HelpLink> helpLinks();

    // Replaces the clipboard's content with the add-on code as plain text.
    static void copyAddonCode();
    // Closes the window of the shared controller, if it has one.
    static void closeWindow();
};

} // namespace cardora
