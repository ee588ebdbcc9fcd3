#pragma once

#include <QList>
#include <QMap>
#include <QPointer>
#include <QWidget>

#include <functional>

class QFrame;
class QLabel;

namespace cardora {

class ChromelessButton;
class DeckNode;

// One row of the deck configuration list: the deck's level name, its
// prompt's first two lines and its number of sample cards when it has a
// configuration, and a "Configure" button; below it, while the node is
// expanded, the rows of its children (made on first expansion and kept).
class DeckConfigNodeView : public QWidget {
    Q_OBJECT
public:
    // What a row shows of a deck's configuration (the controls know no
    // configuration type of their own).
    struct Summary {
        QString prompt;
        qsizetype sampleCardCount = 0;
    };
    // By full deck name.
    using Configurations = QMap<QString, Summary>;

    DeckConfigNodeView(DeckNode* node, const Configurations& configurations,
                       std::function<void(const QString&)> onEdit, int level, QWidget* parent = nullptr);

    DeckNode* node() const { return m_node; }
    int level() const { return m_level; }
    bool isHovered() const { return m_hovered; }
    // The list's table changed: the texts follow at once, the tree stays.
    void setDeckConfigurations(const Configurations& configurations);

    // Where the divider under the row starts, from the row's leading edge.
    static int dividerInset(int level);
    // The prompt as the row shows it: the lines that fit in two at the width,
    // the last one cut with "…" when more follows.
    static QString promptPreview(const QString& prompt, const QFont& font, int width);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyExpansion();
    void showTexts();

    QPointer<DeckNode> m_node;
    Configurations m_configurations;
    std::function<void(const QString&)> m_onEdit;
    int m_level;
    bool m_hovered = false;
    QWidget* m_row;
    ChromelessButton* m_expand = nullptr;
    QLabel* m_name;
    QLabel* m_prompt;
    QLabel* m_count;
    QWidget* m_children = nullptr;
    QList<DeckConfigNodeView*> m_childViews;
};

} // namespace cardora
