/*
 * Shows a deck and, nested below it, the decks under it, each as a view of this same class one
 * level deeper. Expansion lives in the DeckNode: a click on the chevron only toggles the node, and
 * its signal brings the change back to applyExpansion, which builds or hides the child views.
 * Configurations are copied into each view and passed down the tree. The uncut prompt is kept as a
 * property of its label, because the shown text is cut to the label's width and must be cut afresh
 * whenever that changes.
 */
#include "controls/DeckConfigNodeView.h"

#include "controls/ChromelessButton.h"
#include "controls/DeckNode.h"
#include "controls/Layout.h"
#include "controls/Theme.h"

#include <QEvent>
#include <QFrame>
#include <QPainter>
#include <QTextLayout>

namespace cardora {

namespace {

constexpr int kIndentPerLevel = 20;
constexpr int kChevronFrame = 20;

} // namespace

DeckConfigNodeView::DeckConfigNodeView(DeckNode* node, const Configurations& configurations,
                                       std::function<void(const QString&)> onEdit, int level, QWidget* parent)
    : QWidget(parent)
    , m_node(node)
    , m_configurations(configurations)
    , m_onEdit(std::move(onEdit))
    , m_level(level)
    , m_row(new QWidget(this))
{
    setObjectName(QStringLiteral("deckConfigNode:") + node->fullPath());
    m_row->setObjectName(QStringLiteral("deckConfigRow:") + node->fullPath());
    m_row->setAttribute(Qt::WA_Hover);
    // The filter sits on the row and not on the whole view, so the hover tint covers this deck
    // alone and not the rows nested below it.
    m_row->installEventFilter(this);

    auto* row = layout::row(m_row, 8, QMargins(16, 12, 16, 12));
    if (level >= 1) {
        auto* indent = new QWidget(m_row);
        // Level 2 is indented by 40 px; a root gets no indent widget, and so no extra spacing
        // either.
        indent->setFixedSize(level * kIndentPerLevel, 1);
        row->addWidget(indent, 0, Qt::AlignVCenter);
    }
    if (node->hasChildren()) {
        m_expand = new ChromelessButton({}, m_row);
        m_expand->setObjectName(QStringLiteral("deckConfigExpand:") + node->fullPath());
        m_expand->setFont(Theme::systemFont(12, QFont::DemiBold));
        m_expand->setSymbolPixelSize(12);
        m_expand->setForeground(Theme::secondaryLabel());
        m_expand->setFixedSize(kChevronFrame, kChevronFrame);
        row->addWidget(m_expand, 0, Qt::AlignVCenter);
        connect(m_expand, &QAbstractButton::clicked, this, [this] {
            if (m_node)
                m_node->toggleExpanded();
        });
    } else {
        // Takes the chevron's width, so that names of decks with and without children line up at
        // the same level.
        auto* blank = new QWidget(m_row);
        blank->setFixedSize(kChevronFrame, 1);
        row->addWidget(blank, 0, Qt::AlignVCenter);
    }

    auto* texts = layout::column(nullptr, 4);
    m_name = layout::text(node->name(), Theme::font(TextStyle::subheadline, QFont::Medium), Theme::label());
    m_name->setObjectName(QStringLiteral("deckConfigName"));
    texts->addWidget(m_name);
    m_prompt = layout::text({}, Theme::font(TextStyle::caption), Theme::secondaryLabel());
    m_prompt->setObjectName(QStringLiteral("deckConfigPrompt"));
    // With the Ignored policy the layout alone decides the label's width. Otherwise the text cut
    // to that width would itself influence the width.
    m_prompt->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(m_prompt);
    m_count = layout::text({}, Theme::font(TextStyle::caption2), Theme::blue());
    m_count->setObjectName(QStringLiteral("deckConfigSampleCount"));
    texts->addWidget(m_count);
    row->addLayout(texts, 1);

    auto* configure = new ChromelessButton(QStringLiteral("Configure"), m_row);
    configure->setObjectName(QStringLiteral("configureButton:") + node->fullPath());
    configure->setFont(Theme::font(TextStyle::subheadline));
    configure->setForeground(Theme::white());
    configure->setFill(Theme::accent());
    configure->setPadding(QMargins(20, 10, 20, 10));
    configure->setRadius(16);
    row->addWidget(configure, 0, Qt::AlignVCenter);
    connect(configure, &QAbstractButton::clicked, this, [this] {
        // The QPointer is checked on each click because the node can be destroyed while its row
        // still exists.
        if (m_node && m_onEdit)
            m_onEdit(m_node->fullPath());
    });

    auto* column = layout::column(this, 0);
    column->addWidget(m_row);
    auto* divider = layout::divider(this);
    auto* dividerRow = layout::row(nullptr, 0, QMargins(dividerInset(level), 0, 0, 0));
    dividerRow->addWidget(divider);
    column->addLayout(dividerRow);

    showTexts();
    connect(node, &DeckNode::isExpandedChanged, this, [this] {
        applyExpansion();
        // Showing or hiding the children changes this view's height, which the layouts of the
        // views around it depend on.
        layout::invalidateUpwards(this);
    });
    // A node that is already expanded sends no signal, so its state is taken over once here.
    applyExpansion();
}

int DeckConfigNodeView::dividerInset(int level)
{
    // Gives 36 at level 0, 76 at level 1 and 96 at level 2: the first step is two indents, later
    // ones a single indent.
    return level == 0 ? 36 : 36 + kIndentPerLevel * (level + 1);
}

// Lays the text out at the given width and writes the line breaks into the result. With room for
// one short word per line, "a\nb\nc" becomes "a\nb…".
QString DeckConfigNodeView::promptPreview(const QString& prompt, const QFont& font, int width)
{
    // Before the first layout there may be no width to cut to; a later resize cuts the text.
    if (width <= 0)
        return prompt;
    QString text = prompt;
    // QTextLayout breaks a line at a line separator but not at '\n'. One character replaces one,
    // so the line offsets still fit the text.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<QTextLine> lines;
    // The third line is never shown: its existence tells that more follows the second.
    while (lines.size() < 3) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        lines << line;
    }
    layout.endLayout();
    const auto lineText = [&text](const QTextLine& line) {
        QString part = text.mid(line.textStart(), line.textLength());
        // Drops the separator or space that ended the line, so that no second break appears and
        // the "…" follows the last word directly.
        while (!part.isEmpty() && (part.back() == QChar::LineSeparator || part.back().isSpace()))
            part.chop(1);
        return part;
    };
    if (lines.size() <= 1)
        return prompt;
    const QString first = lineText(lines.at(0));
    const QString second = lineText(lines.at(1));
    // The label does not wrap: the break where the layout wrapped is written out.
    if (lines.size() == 2)
        return first + QLatin1Char('\n') + second;
    const QFontMetrics metrics(font);
    // More follows: the second line ends in "…" even when it fits.
    QString cut = metrics.elidedText(second + QStringLiteral("…"), Qt::ElideRight, width);
    if (!cut.endsWith(QStringLiteral("…")))
        cut += QStringLiteral("…");
    return first + QLatin1Char('\n') + cut;
}

// Collapsed children are kept in m_childViews and so are updated too. Those not built yet receive
// the stored table when applyExpansion makes them.
void DeckConfigNodeView::setDeckConfigurations(const Configurations& configurations)
{
    m_configurations = configurations;
    showTexts();
    for (DeckConfigNodeView* child : std::as_const(m_childViews))
        child->setDeckConfigurations(configurations);
}

void DeckConfigNodeView::showTexts()
{
    // A destroyed node is treated like a deck without a configuration: prompt and count are
    // hidden.
    const auto it = m_node ? m_configurations.constFind(m_node->fullPath()) : m_configurations.cend();
    const bool configured = it != m_configurations.cend();
    const QString prompt = configured ? it->prompt : QString();
    m_prompt->setVisible(!prompt.isEmpty());
    m_prompt->setProperty("fullText", prompt);
    m_prompt->setText(promptPreview(prompt, m_prompt->font(), m_prompt->width()));
    const qsizetype samples = configured ? it->sampleCardCount : 0;
    m_count->setVisible(samples > 0);
    m_count->setText(QString::number(samples)
                     + (samples == 1 ? QStringLiteral(" sample card") : QStringLiteral(" sample cards")));
}

void DeckConfigNodeView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QString prompt = m_prompt->property("fullText").toString();
    m_prompt->setText(promptPreview(prompt, m_prompt->font(), m_prompt->width()));
}

void DeckConfigNodeView::applyExpansion()
{
    if (!m_node)
        return;
    const bool expanded = m_node->isExpanded();
    if (m_expand)
        m_expand->setSymbol(expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"));
    if (!m_node->hasChildren())
        return;
    // Built on first expansion, so an unopened branch costs no widgets. A child whose node is
    // already expanded builds its own children in its constructor. Collapsing only hides them,
    // which keeps the state further down.
    if (expanded && !m_children) {
        m_children = new QWidget(this);
        m_children->setObjectName(QStringLiteral("deckConfigChildren"));
        auto* childLayout = layout::column(m_children, 0);
        for (DeckNode* child : m_node->children()) {
            auto* view = new DeckConfigNodeView(child, m_configurations, m_onEdit, m_level + 1, m_children);
            childLayout->addWidget(view);
            m_childViews << view;
        }
        // Here layout() is the QWidget member, not the layout namespace. The cast relies on the
        // vertical column the constructor installed; the children go below the divider.
        static_cast<QVBoxLayout*>(layout())->addWidget(m_children);
    }
    if (m_children)
        m_children->setVisible(expanded);
}

bool DeckConfigNodeView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_row) {
        if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
            m_hovered = event->type() == QEvent::Enter;
            m_row->update();
        } else if (event->type() == QEvent::Paint && m_hovered) {
            // The filter runs before the row handles its paint event, and child widgets paint
            // after their parent, so the tint lies behind the texts and the button.
            QPainter painter(m_row);
            painter.fillRect(m_row->rect(), Theme::withOpacity(Theme::gray(), 0.05));
        } else if (event->type() == QEvent::Resize) {
            // The label gets its width when the row is laid out, so the preview is cut here as
            // well as on the view's own resize.
            const QString prompt = m_prompt->property("fullText").toString();
            m_prompt->setText(promptPreview(prompt, m_prompt->font(), m_prompt->width()));
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace cardora
