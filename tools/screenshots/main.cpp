// Renders the windows built so far, in sample states, into PNG files.
#include "anki/AnkiConnectInstructionsView.h"
#include "controls/Animations.h"
#include "controls/PrimaryButton.h"
#include "controls/Symbols.h"
#include "controls/Theme.h"
#include "controls/Layout.h"

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QTextStream>

#include <functional>

using namespace cardora;

namespace {

QString g_folder;
int g_failures = 0;

void settle(QWidget* widget)
{
    widget->ensurePolished();
    if (widget->layout())
        widget->layout()->activate();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

void save(QWidget* widget, const QString& name)
{
    settle(widget);
    const QString file = QDir(g_folder).filePath(name + QStringLiteral(".png"));
    if (!widget->grab().save(file)) {
        QTextStream(stderr) << "could not write " << file << '\n';
        ++g_failures;
        return;
    }
    QTextStream(stdout) << file << '\n';
}

// Shows a page in a window of the given size, lets a setup run on it and saves it.
template <typename Page>
void shoot(const QString& name, QSize size, std::function<Page*()> make, std::function<void(Page*)> setup = {})
{
    QWidget window;
    window.setAutoFillBackground(true);
    auto* column = layout::column(&window, 0);
    Page* page = make();
    column->addWidget(page);
    window.resize(size);
    window.show();
    settle(&window);
    if (setup)
        setup(page);
    save(&window, name);
}

void symbolSheet()
{
    QWidget sheet;
    sheet.setAutoFillBackground(true);
    auto* grid = new QGridLayout(&sheet);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(6);
    const QStringList names = Symbols::names();
    const int rows = (int(names.size()) + 1) / 2;
    for (int i = 0; i < names.size(); ++i) {
        const int r = i % rows;
        const int c = (i / rows) * 4;
        grid->addWidget(new SymbolLabel(names.at(i), 24, Theme::label()), r, c);
        grid->addWidget(new SymbolLabel(names.at(i), 24, Theme::blue()), r, c + 1);
        grid->addWidget(layout::text(names.at(i), Theme::font(TextStyle::callout), Theme::label()), r, c + 2);
        grid->addWidget(layout::text(Symbols::source(names.at(i)), Theme::font(TextStyle::caption), Theme::secondaryLabel()),
                        r, c + 3);
    }
    sheet.show();
    save(&sheet, QStringLiteral("symbols"));
}

void buttonSheet()
{
    QWidget sheet;
    sheet.setAutoFillBackground(true);
    auto* row = layout::row(&sheet, 16, QMargins(24, 24, 24, 24));
    row->addWidget(new PrimaryButton(QStringLiteral("Continue")));
    row->addWidget(new PrimaryButton(QStringLiteral("Skip for Now"), true));
    sheet.show();
    save(&sheet, QStringLiteral("primary-buttons"));
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) {
        QTextStream(stderr) << "usage: cardora-screenshots <folder>\n";
        return 2;
    }
    g_folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(g_folder);
    Animations::setInstant(true);

    symbolSheet();
    buttonSheet();
    shoot<AnkiConnectInstructionsView>(QStringLiteral("anki-connect-help"), QSize(550, 700),
                                       [] { return new AnkiConnectInstructionsView; });
    return g_failures == 0 ? 0 : 1;
}
