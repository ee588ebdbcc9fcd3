/*
 * Builds the editor rows that belong to single card types and wires them to the editor state and
 * view model. OverlayContentView puts the returned widgets into its card area and drops them when
 * that area is rebuilt. Clicks and choices go out to the state, while the exercise type shown
 * comes in from the view model. Builders that create a child the caller needs hand it back through
 * a reference parameter.
 */
#include "overlay/OverlayCardTypeRows.h"

#include "controls/ChromelessButton.h"
#include "controls/Layout.h"
#include "controls/RoundedBox.h"
#include "controls/Theme.h"
#include "controls/ViewBinding.h"
#include "overlay/GrammarTypeSwitcher.h"
#include "overlay/ImageDropZoneView.h"
#include "overlay/OverlayEditorState.h"
#include "overlay/OverlayViewModel.h"

#include <QLabel>
#include <QPointer>

namespace cardora {

namespace {

constexpr int sidePadding = 20;

QLabel* keyCap(const QString& text)
{
    auto* cap = layout::text(text, Theme::monospacedFont(10, QFont::DemiBold), Theme::gray());
    cap->setStyleSheet(QStringLiteral("QLabel { background: white; border: 1px solid %1; border-radius: 4px;"
                                      " padding: 2px 4px; color: %2; }")
                           .arg(Theme::css(Theme::withOpacity(Theme::gray(), 0.3)), Theme::css(Theme::gray())));
    // Mouse events pass through the cap to the button it sits on, so the button acts as one
    // target, caps included.
    cap->setAttribute(Qt::WA_TransparentForMouseEvents);
    return cap;
}

} // namespace

QWidget* OverlayCardTypeRows::clozeRow(OverlayEditorState* editorState)
{
    auto* holder = layout::container();
    holder->setObjectName(QStringLiteral("clozeButtonsRow"));
    auto* row = layout::row(holder, 8, QMargins(sidePadding, 0, sidePadding, 0));
    const auto makeButton = [](const QString& name, const QString& tip, const QStringList& caps) {
        auto* button = new ChromelessButton;
        button->setObjectName(name);
        button->setToolTip(tip);
        button->setFill(Theme::withOpacity(Theme::gray(), 0.2));
        button->setRadius(12);
        auto* line = layout::row(button, 2, QMargins(12, 8, 12, 8));
        for (const QString& cap : caps)
            line->addWidget(keyCap(cap));
        // The size comes from the finished row of caps, so it is fixed after the loop; taken
        // earlier it would hold the margins alone. Two caps of 20 and 14 give 12 + 20 + 2 + 14 +
        // 12 = 60 wide.
        button->setFixedSize(line->sizeHint());
        return button;
    };
    auto* fresh = makeButton(QStringLiteral("newClozeButton"), QStringLiteral("Create new cloze deletion (c1, c2, c3...)"),
                             {QStringLiteral("[..]"), QStringLiteral("+")});
    auto* same = makeButton(QStringLiteral("sameClozeButton"),
                            QStringLiteral("Create same cloze deletion (uses most recent c# number)"),
                            {QStringLiteral("[..]")});
    // The lambdas check a QPointer because the row and the state can die in either order; naming
    // the holder as context ends the connections with the row.
    QPointer<OverlayEditorState> state = editorState;
    QObject::connect(fresh, &QAbstractButton::clicked, holder, [state] {
        if (state)
            state->wrapSelectionInNewCloze();
    });
    QObject::connect(same, &QAbstractButton::clicked, holder, [state] {
        if (state)
            state->wrapSelectionInSameCloze();
    });
    row->addWidget(fresh);
    row->addWidget(same);
    row->addStretch();
    return holder;
}

QWidget* OverlayCardTypeRows::grammarRow(OverlayViewModel* viewModel, OverlayEditorState* editorState)
{
    auto* holder = layout::container();
    holder->setObjectName(QStringLiteral("grammarTypeRow"));
    auto* row = layout::row(holder, 0, QMargins(sidePadding, 8, sidePadding, 8));
    auto* switcher = new GrammarTypeSwitcher;
    switcher->setObjectName(QStringLiteral("grammarTypeSwitcher"));
    switcher->setToolTip(QStringLiteral("Choose grammar exercise type: Form, Order, or Choice"));
    binding::bind(viewModel, &OverlayViewModel::grammarType, &OverlayViewModel::grammarTypeChanged, switcher,
                  [switcher](const QString& type) { switcher->setSelectedType(type); });
    QPointer<OverlayEditorState> state = editorState;
    // A plain callback, not a signal connection, so Qt does not disconnect it when the state goes;
    // the QPointer turns a late choice into no action.
    switcher->onTypeSelected = [state](const QString& type) {
        if (state)
            state->chooseGrammarType(type);
    };
    // Equal stretches on both sides keep the switcher centred.
    row->addStretch();
    row->addWidget(switcher);
    row->addStretch();
    return holder;
}

QWidget* OverlayCardTypeRows::translationRow(QLabel*& text)
{
    auto* holder = layout::container();
    holder->setObjectName(QStringLiteral("translationRow"));
    auto* column = layout::column(holder, 6, QMargins(sidePadding, 0, sidePadding, 0));
    column->addWidget(layout::text(QStringLiteral("Translation"), Theme::font(TextStyle::caption), Theme::secondaryLabel()));
    auto* box = new RoundedBox;
    box->setFill(Theme::withOpacity(Theme::blue(), 0.1));
    box->setStroke(Theme::withOpacity(Theme::blue(), 0.3), 1);
    box->setRadius(8);
    auto* inner = layout::column(box, 0, QMargins(12, 8, 12, 8));
    // The label starts empty and belongs to the row, so the caller's pointer is good just as long
    // as the row lives.
    text = layout::wrappingText(QString(), Theme::font(TextStyle::body), Theme::label());
    text->setObjectName(QStringLiteral("translationText"));
    inner->addWidget(text);
    column->addWidget(box);
    return holder;
}

QWidget* OverlayCardTypeRows::imageField(OverlayViewModel* viewModel, ImageDropZoneView*& zone)
{
    auto* holder = layout::container();
    holder->setObjectName(QStringLiteral("imageField"));
    auto* column = layout::column(holder, 8, QMargins(sidePadding, 0, sidePadding, 0));
    column->addWidget(layout::text(QStringLiteral("Image (Front)"), Theme::font(TextStyle::subheadline),
                                   Theme::secondaryLabel()));
    // The zone works on the view model passed in, the same one the save reads the picture from.
    zone = new ImageDropZoneView(viewModel);
    zone->setObjectName(QStringLiteral("grammarImageDropZone"));
    zone->setFixedHeight(80);
    column->addWidget(zone);
    return holder;
}

} // namespace cardora
