/*
 * Turns a flat list of "::"-separated deck names into a tree, creating parents that are not listed
 * themselves. Names are compared in Unicode normal form C, so composed and decomposed spellings of
 * a piece share one node. buildDeckTree sorts the names first, then walks each one down from its
 * root, reusing or appending a node per piece; children therefore stand in the order of the sorted
 * full names.
 */
#include "controls/DeckNode.h"

#include "base/NotifyingSetter.h"

#include <QHash>

#include <algorithm>

namespace cardora {

namespace {

const QString separator = QStringLiteral("::");

// Code points, so that characters outside the basic plane sort after
// U+E000..U+FFFF as their scalar values say (UTF-16 units would not).
QList<uint> sortKey(const QString& text)
{
    return text.normalized(QString::NormalizationForm_C).toUcs4();
}

QString canonical(const QString& text)
{
    return text.normalized(QString::NormalizationForm_C);
}

} // namespace

DeckNode::DeckNode(const QString& name, const QString& fullPath, QObject* parent)
    : QObject(parent), m_id(QUuid::createUuid()), m_name(name), m_fullPath(fullPath)
{
}

void DeckNode::setExpanded(bool expanded)
{
    assignAndNotify(this, m_expanded, expanded, &DeckNode::isExpandedChanged);
}

// The new node is owned through its QObject parent; m_children only records the order. Duplicates
// are not checked here, so buildDeckTree asks child() first.
DeckNode* DeckNode::appendChild(const QString& name, const QString& fullPath)
{
    auto* node = new DeckNode(name, fullPath, this);
    m_children.append(node);
    return node;
}

DeckNode* DeckNode::child(const QString& name) const
{
    const QString wanted = canonical(name);
    for (DeckNode* node : m_children) {
        if (node->name() == name || canonical(node->name()) == wanted)
            return node;
    }
    return nullptr;
}

QStringList splitDeckName(const QString& name)
{
    // Empty pieces vanish: "A::::B" gives A and B, and "::" gives an empty list.
    return name.split(separator, Qt::SkipEmptyParts);
}

bool deckNameLess(const QString& left, const QString& right)
{
    return sortKey(left) < sortKey(right);
}

DeckTree buildDeckTree(const QStringList& deckNames)
{
    // Keeps the key beside the name, so that it is computed once per name and not in each
    // comparison.
    struct Keyed {
        QList<uint> key;
        QString name;
    };
    std::vector<Keyed> sorted;
    sorted.reserve(deckNames.size());
    for (const QString& name : deckNames)
        sorted.push_back({sortKey(name), name});
    // Stable: of two canonically equal names the one given first wins.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Keyed& a, const Keyed& b) { return a.key < b.key; });

    QHash<QString, DeckNode*> rootsByName;
    DeckTree roots;
    // Finds or creates a root by its canonical name; the first spelling met supplies the node's
    // name and path.
    const auto root = [&](const QString& piece, const QString& fullPath) {
        const QString key = canonical(piece);
        if (DeckNode* found = rootsByName.value(key))
            return found;
        roots.push_back(std::make_unique<DeckNode>(piece, fullPath));
        rootsByName.insert(key, roots.back().get());
        return roots.back().get();
    };

    for (const Keyed& entry : sorted) {
        const QStringList pieces = splitDeckName(entry.name);
        if (pieces.isEmpty())
            continue;
        if (pieces.size() == 1) {
            // A one-level name keeps its separators in the full path ("::A").
            root(pieces.first(), entry.name);
            continue;
        }
        // "A::B::C" uses or creates A, then "A::B", then "A::B::C". The path is rebuilt from the
        // pieces, so extra separators in the name do not reach it.
        QString path = pieces.first();
        DeckNode* current = root(pieces.first(), pieces.first());
        for (qsizetype level = 1; level < pieces.size(); ++level) {
            const QString& piece = pieces.at(level);
            path += separator + piece;
            DeckNode* next = current->child(piece);
            current = next ? next : current->appendChild(piece, path);
        }
    }

    // The roots need a sort of their own, by bare name: "::Z" comes before "A" among the full
    // names, since ':' precedes the letters, yet its root is called Z.
    std::stable_sort(roots.begin(), roots.end(), [](const std::unique_ptr<DeckNode>& a, const std::unique_ptr<DeckNode>& b) {
        return deckNameLess(a->name(), b->name());
    });
    return roots;
}

} // namespace cardora
