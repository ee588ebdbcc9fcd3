#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <vector>

namespace cardora {

// One level of the deck tree that Anki's flat "A::B::C" deck names make. A
// node stands for its full path, which is the deck name choosing it yields.
// Only the expansion changes after the tree is built.
class DeckNode : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isExpanded READ isExpanded WRITE setExpanded NOTIFY isExpandedChanged)
public:
    DeckNode(const QString& name, const QString& fullPath, QObject* parent = nullptr);

    QUuid id() const { return m_id; }
    QString name() const { return m_name; }
    QString fullPath() const { return m_fullPath; }
    // Owned by this node, in the order they were first met.
    const QList<DeckNode*>& children() const { return m_children; }
    bool hasChildren() const { return !m_children.isEmpty(); }

    bool isExpanded() const { return m_expanded; }
    // Notifies on every assignment, also of the current value.
    void setExpanded(bool expanded);
    void toggleExpanded() { setExpanded(!m_expanded); }

    // Makes a child owned by this node and appends it.
    DeckNode* appendChild(const QString& name, const QString& fullPath);
    // The first child whose name is canonically equal to name, or nullptr.
    DeckNode* child(const QString& name) const;

signals:
    void isExpandedChanged();

private:
    QUuid m_id;
    QString m_name;
    QString m_fullPath;
    QList<DeckNode*> m_children;
    bool m_expanded = false;
};

using DeckTree = std::vector<std::unique_ptr<DeckNode>>;

// The pieces of a deck name between its "::" separators, empty pieces dropped.
QStringList splitDeckName(const QString& name);

// The order of deck names and node names: Unicode scalar values after
// canonical composition, case-sensitive, independent of the locale.
bool deckNameLess(const QString& left, const QString& right);

// The roots of the tree of the given deck names, sorted by name. Every level
// of every name gets a node; duplicates make no second node.
DeckTree buildDeckTree(const QStringList& deckNames);

} // namespace cardora
