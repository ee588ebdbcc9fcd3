/*
 * Builds the help page once, in the constructor: a header, a scrolling middle part with the steps
 * and links, and a footer with the Close button. The static lists steps() and helpLinks() supply
 * the content, and the helpers in the unnamed namespace turn one entry at a time into a widget.
 * Clicks leave the page through the two references given at construction: copying goes to the
 * pasteboard, links go to the address opener. Closing acts on whichever top-level window holds the
 * view, so the page does not need to know its host.
 */
#include "anki/AnkiConnectInstructionsView.h"

#include "controls/ChromelessButton.h"
#include "controls/Layout.h"
#include "controls/NumberBadge.h"
#include "controls/RoundedBox.h"
#include "controls/Symbols.h"
#include "controls/Theme.h"
#include "controls/WebLinks.h"
#include "base/LinuxTexts.h"
#include "platform/Pasteboard.h"
#include "platform/UrlOpener.h"

#include <QPushButton>
#include <QScrollArea>

namespace cardora {

namespace {

// The returned widget has no parent until the caller adds it to a layout. An extraLine is placed
// below the description and from then on belongs to the returned widget.
QWidget* stepView(const InstructionStep& step, QWidget* extraLine = nullptr)
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("step%1").arg(step.number));
    auto* rowLayout = layout::row(view, 16);
    rowLayout->addWidget(new NumberBadge(step.number, 32, Theme::systemFont(16, QFont::Bold)), 0, Qt::AlignTop);

    auto* texts = layout::column(nullptr, 8);
    auto* titleRow = layout::row(nullptr, 8);
    titleRow->addWidget(new SymbolLabel(step.icon, 15, Theme::blue()), 0, Qt::AlignVCenter);
    titleRow->addWidget(layout::text(step.title, Theme::systemFont(15, QFont::DemiBold), Theme::label()), 0,
                        Qt::AlignVCenter);
    titleRow->addStretch();
    texts->addLayout(titleRow);
    texts->addWidget(layout::wrappingText(step.description, Theme::systemFont(13), Theme::secondaryLabel()));
    if (extraLine)
        texts->addWidget(extraLine);
    // Stretch 1 gives the texts the width left beside the badge, which the wrapping description
    // needs.
    rowLayout->addLayout(texts, 1);
    return view;
}

// Takes the view because the Copy button calls back into it; with the view as receiver, the
// connection ends when the view is destroyed.
QWidget* codeRow(AnkiConnectInstructionsView& view)
{
    auto* row = new QWidget;
    auto* rowLayout = layout::row(row, 8);

    auto* box = new RoundedBox;
    box->setObjectName(QStringLiteral("addonCodeBox"));
    box->setFill(Theme::withOpacity(Theme::blue(), 0.1));
    box->setRadius(8);
    auto* boxLayout = layout::row(box, 0, QMargins(16, 12, 16, 12));
    auto* code = layout::text(weblinks::ankiConnectAddonCode, Theme::monospacedFont(18, QFont::Bold), Theme::label());
    code->setObjectName(QStringLiteral("addonCode"));
    // Lets the user select the code by hand as an alternative to the Copy button.
    code->setTextInteractionFlags(Qt::TextSelectableByMouse);
    boxLayout->addWidget(code);
    rowLayout->addWidget(box);

    auto* copy = new ChromelessButton(QStringLiteral("Copy"));
    copy->setObjectName(QStringLiteral("copyButton"));
    copy->setSymbol(QStringLiteral("doc.on.doc"));
    copy->setFont(Theme::systemFont(12));
    copy->setForeground(Theme::blue());
    copy->setSpacing(4);
    copy->setPadding(QMargins(12, 8, 12, 8));
    copy->setFill(Theme::withOpacity(Theme::blue(), 0.1));
    copy->setRadius(6);
    QObject::connect(copy, &QAbstractButton::clicked, &view, &AnkiConnectInstructionsView::copyAddonCode);
    rowLayout->addWidget(copy, 0, Qt::AlignVCenter);
    rowLayout->addStretch();
    return row;
}

// The index goes into the object name alone and counts from 0, so the first link is "helpLink0".
QWidget* helpLinkButton(const HelpLink& link, int index, UrlOpener& opener)
{
    auto* button = new ChromelessButton(link.text);
    button->setObjectName(QStringLiteral("helpLink%1").arg(index));
    button->setSymbol(QStringLiteral("link"));
    button->setFont(Theme::systemFont(12));
    button->setForeground(Theme::blue());
    button->setSpacing(6);
    // The link is captured by value because the list it comes from is a local of the constructor,
    // gone by the time of a click. The opener is captured by reference and has to outlive the
    // button.
    QObject::connect(button, &QAbstractButton::clicked, button, [link, &opener] { link.open(opener); });
    return button;
}

} // namespace

void HelpLink::open(UrlOpener& opener) const
{
    // Strict parsing makes a malformed address invalid, where the default tolerant mode would try
    // to repair it.
    const QUrl address(url, QUrl::StrictMode);
    // A relative address can still parse as valid: "docs/page" has no scheme, so it is dropped
    // here and not passed on.
    if (!address.isValid() || address.isRelative())
        return;
    opener.open(address);
}

// The numbers are more than labels: the constructor attaches the code row to the step numbered 4.
// When steps are inserted or renumbered, that test has to change with them.
QList<InstructionStep> AnkiConnectInstructionsView::steps()
{
    return {
        {1, QStringLiteral("Open Anki Desktop"),
         QStringLiteral("Make sure you have Anki installed and open the application."), QStringLiteral("desktopcomputer")},
        {2, QStringLiteral("Navigate to Add-ons"), texts::ankiAddonsStep, QStringLiteral("square.grid.2x2")},
        {3, QStringLiteral("Get Add-ons"), QStringLiteral("Click the \"Get Add-ons...\" button in the Add-ons window."),
         QStringLiteral("arrow.down.to.line")},
        {4, QStringLiteral("Enter the Code"), QStringLiteral("Enter this code in the dialog box:"), QStringLiteral("keyboard")},
        {5, QStringLiteral("Restart Anki"),
         QStringLiteral("After the installation completes, restart Anki to activate AnkiConnect."),
         QStringLiteral("arrow.clockwise")},
        {6, QStringLiteral("You're All Set!"), texts::ankiAllSetStep, QStringLiteral("checkmark.circle.fill")},
    };
}

// The order here is the order on the page, and it also decides the object names given to the link
// buttons.
QList<HelpLink> AnkiConnectInstructionsView::helpLinks()
{
    return {
        {QStringLiteral("Download Anki Desktop"), weblinks::ankiDesktopDownload},
        {QStringLiteral("AnkiConnect Documentation"), weblinks::ankiConnectAddonPage},
        {QStringLiteral("Visit ") + weblinks::productDomain, weblinks::productWebsite},
    };
}

void AnkiConnectInstructionsView::copyAddonCode()
{
    m_pasteboard.setString(weblinks::ankiConnectAddonCode);
}

void AnkiConnectInstructionsView::closeWindow()
{
    // window() is the top-level ancestor, or the view itself when it has no parent, so this works
    // in a host window and standing alone.
    window()->close();
}

AnkiConnectInstructionsView::AnkiConnectInstructionsView(Pasteboard& pasteboard, UrlOpener& urlOpener, QWidget* parent)
    : QWidget(parent), m_pasteboard(pasteboard), m_urlOpener(urlOpener)
{
    setObjectName(QStringLiteral("ankiConnectInstructionsView"));
    // The window controller fixes its window to the same 550 by 700; change both together.
    setFixedSize(550, 700);
    setAutoFillBackground(true);
    // The palette is copied, changed and set back. Its Window colour is what the automatic
    // background fill paints with.
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Theme::windowBackground());
    setPalette(colours);

    auto* page = layout::column(this, 0);

    // Header
    auto* header = layout::column(nullptr, 12, QMargins(0, 24, 0, 20));
    header->addWidget(new SymbolLabel(QStringLiteral("arrow.down.circle.fill"), 48, Theme::blue()), 0, Qt::AlignHCenter);
    header->addWidget(layout::text(QStringLiteral("Install AnkiConnect"), Theme::systemFont(24, QFont::Bold), Theme::label()),
                      0, Qt::AlignHCenter);
    header->addWidget(layout::text(QStringLiteral("Follow these simple steps to enable Cardora AI"), Theme::systemFont(13),
                                   Theme::secondaryLabel()),
                      0, Qt::AlignHCenter);
    page->addLayout(header);
    page->addWidget(layout::divider());

    // Steps and help, scrolling
    auto* content = new QWidget;
    auto* items = layout::column(content, 20, QMargins(24, 24, 24, 24));
    for (const InstructionStep& step : steps())
        items->addWidget(stepView(step, step.number == 4 ? codeRow(*this) : nullptr));

    auto* spacedDivider = new QWidget;
    // The wrapper exists for its margins: 8 extra pixels above and below the line, on top of the
    // column's own spacing.
    layout::column(spacedDivider, 0, QMargins(0, 8, 0, 8))->addWidget(layout::divider());
    items->addWidget(spacedDivider);

    auto* help = layout::column(nullptr, 12);
    help->addWidget(layout::text(QStringLiteral("Need Help?"), Theme::systemFont(14, QFont::DemiBold), Theme::secondaryLabel()));
    auto* links = layout::column(nullptr, 8);
    const QList<HelpLink> linkList = helpLinks();
    for (int i = 0; i < linkList.size(); ++i)
        links->addWidget(helpLinkButton(linkList.at(i), i, m_urlOpener), 0, Qt::AlignLeft);
    help->addLayout(links);
    items->addLayout(help);
    // Takes up spare height at the bottom, so short content stays at the top.
    items->addStretch();
    auto* scroll = layout::verticalScroll(content, true);
    scroll->setObjectName(QStringLiteral("stepsScroll"));
    // With viewport and content both unfilled, the view's own background colour shows through.
    // QScrollArea turns filling on for the widget it is given, so the content's flag has to be
    // cleared after the scroll area is made.
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    // The scroll area takes the remaining height, which keeps header and footer in place while the
    // steps scroll.
    page->addWidget(scroll, 1);

    page->addWidget(layout::divider());

    // Footer
    auto* footer = layout::row(nullptr, 0, QMargins(16, 16, 16, 16));
    footer->addStretch();
    auto* close = new QPushButton(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("closeButton"));
    // Outside a QDialog this mark does not make Return press the button; the window controller
    // adds shortcuts for that.
    close->setDefault(true);
    close->setMinimumSize(80, 30);
    connect(close, &QPushButton::clicked, this, [this] { closeWindow(); });
    footer->addWidget(close);
    page->addLayout(footer);
}

} // namespace cardora
