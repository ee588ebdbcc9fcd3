/*
 * Pins down how a flat list of deck names joined by "::" becomes a tree, and how a name is
 * shortened for display. Trees are flattened into one line of text, so a single comparison covers
 * names, full paths, nesting and order at once. Other tests look at the nodes themselves: their
 * ids, their collapsed start and the signal sent on expansion. The trees own their nodes, so the
 * tests keep them alive while they use plain pointers into them.
 */
#include "TestRegistry.h"

#include "controls/DeckNode.h"
#include "controls/HierarchicalDeckPicker.h"

#include <QSet>
#include <QSignalSpy>
#include <QTest>

using namespace cardora;

namespace {

// "name=fullPath{children}" for each root, roots separated by spaces.
QString describe(const DeckNode* node)
{
    // Works by recursion, and braces appear only around children: the deck "A::B" gives
    // "A=A{B=A::B}".
    QString text = node->name() + u'=' + node->fullPath();
    if (node->hasChildren()) {
        QStringList children;
        for (const DeckNode* child : node->children())
            children << describe(child);
        text += u'{' + children.join(u' ') + u'}';
    }
    return text;
}

// Keeps the roots in tree order, so a wrong sort shows up as a different text; an empty tree gives
// an empty text.
QString describe(const DeckTree& roots)
{
    QStringList parts;
    for (const auto& root : roots)
        parts << describe(root.get());
    return parts.join(u' ');
}

// Appends the node before its descendants and never clears the list, so several trees can be
// gathered into one.
void collect(const DeckNode* node, QList<const DeckNode*>& into)
{
    into << node;
    for (const DeckNode* child : node->children())
        collect(child, into);
}

} // namespace

class DeckTreeTest : public QObject {
    Q_OBJECT
private slots:
    void buildsTheTree_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty list") << QStringList{} << "";
        QTest::newRow("one deck") << QStringList{"Default"} << "Default=Default";
        QTest::newRow("levels not in the list get nodes")
            << QStringList{"A::B::C"} << "A=A{B=A::B{C=A::B::C}}";
        QTest::newRow("duplicates make no second node") << QStringList{"A::B", "A", "A::B"} << "A=A{B=A::B}";
        QTest::newRow("roots sorted case-sensitively") << QStringList{"b", "B", "a"} << "B=B a=a b=b";
        QTest::newRow("digits before capitals before small letters")
            << QStringList{"a", "Z", "9"} << "9=9 Z=Z a=a";
        // The hyphen sorts before the colon, so "Lang::Spanish-Verbs" is handled before
        // "Lang::Spanish::Nouns" and its node comes first.
        QTest::newRow("children in the order of the sorted full names")
            << QStringList{"Lang::Spanish::Nouns", "Lang::Spanish-Verbs"}
            << "Lang=Lang{Spanish-Verbs=Lang::Spanish-Verbs Spanish=Lang::Spanish{Nouns=Lang::Spanish::Nouns}}";
        // "P::a0" precedes "P::a::z" because 0 sorts before the colon; sorting the children by
        // name would put a before a0.
        QTest::newRow("children are not sorted by name")
            << QStringList{"P::a::z", "P::a0", "P::b"} << "P=P{a0=P::a0 a=P::a{z=P::a::z} b=P::b}";
        QTest::newRow("one-piece name keeps its separators") << QStringList{"::A"} << "A=::A";
        // The colon sorts before the letter A, so "::A" is met first and sets the full path; the
        // later "A" finds the node already there.
        QTest::newRow("first one-piece name wins") << QStringList{"A", "::A"} << "A=::A";
        QTest::newRow("trailing separator kept") << QStringList{"A::"} << "A=A::";
        QTest::newRow("empty pieces left out of deeper paths") << QStringList{"A::::B"} << "A=A{B=A::B}";
        // "::A::B" sorts first and creates A as a level with the path "A". The later "A::" must
        // not overwrite that path.
        QTest::newRow("root met first as a level keeps its piece")
            << QStringList{"A::", "::A::B"} << "A=A{B=A::B}";
        QTest::newRow("names without pieces") << QStringList{"", "::", "::::"} << "";
        // The split takes the first two colons, which leaves the pieces "A" and ":B"; joining them
        // again gives "A:::B".
        QTest::newRow("single colons are part of the name") << QStringList{"A:::B"} << "A=A{:B=A:::B}";
        // Scalar values, not UTF-16 units: U+FF21 comes before U+1F600,
        // whose surrogates (D83D) would sort first.
        QTest::newRow("characters beyond the basic plane sort by scalar value")
            << QStringList{QStringLiteral("\U0001F600"), QStringLiteral("\uFF21")}
            << QStringLiteral("\uFF21=\uFF21 \U0001F600=\U0001F600");
    }
    void buildsTheTree()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, expected);
        // A copy to compare with afterwards: building sorts the names, and the caller's list must
        // not be reordered by it.
        const QStringList given = names;
        QCOMPARE(describe(buildDeckTree(names)), expected);
        QCOMPARE(names, given);
    }

    void canonicallyEqualNamesShareANode()
    {
        // "Café" precomposed and with a combining accent are one deck level.
        const DeckTree roots = buildDeckTree({QStringLiteral("Caf\u00e9"), QStringLiteral("Cafe\u0301::Menu"),
                                              QStringLiteral("X::Caf\u00e9"), QStringLiteral("X::Cafe\u0301")});
        QCOMPARE(roots.size(), size_t(2));
        // QString equality compares code units, so this also fixes which of the two spellings the
        // shared node keeps.
        QCOMPARE(roots[0]->fullPath(), QStringLiteral("Caf\u00e9"));
        QCOMPARE(roots[0]->children().size(), 1);
        QCOMPARE(roots[0]->children().first()->name(), QStringLiteral("Menu"));
        QCOMPARE(roots[1]->children().size(), 1);
    }

    void everyNodeIsNewAndCollapsed()
    {
        const QStringList names{"A::B::C", "A::D", "E"};
        const DeckTree first = buildDeckTree(names);
        const DeckTree second = buildDeckTree(names);
        QList<const DeckNode*> nodes;
        for (const auto& root : first)
            collect(root.get(), nodes);
        for (const auto& root : second)
            collect(root.get(), nodes);
        // Each build makes five nodes: A, A::B, A::B::C, A::D and E. Two builds give ten.
        QCOMPARE(nodes.size(), 10);
        QSet<QUuid> ids;
        for (const DeckNode* node : nodes) {
            QVERIFY(!node->isExpanded());
            QVERIFY(!node->id().isNull());
            ids.insert(node->id());
        }
        // A set drops repeats, so equal sizes mean that no id is shared within a tree or between
        // the two.
        QCOMPARE(ids.size(), nodes.size());
    }

    void everyExpansionAssignmentNotifies()
    {
        const DeckTree roots = buildDeckTree({"A::B"});
        DeckNode* node = roots.front().get();
        QList<bool> changes;
        QObject::connect(node, &DeckNode::isExpandedChanged, node, [node, &changes] { changes << node->isExpanded(); });
        node->setExpanded(true);
        node->setExpanded(true);
        node->toggleExpanded();
        // The second true comes from assigning a value the node already had; listeners are told of
        // assignments, not only of changes.
        QCOMPARE(changes, (QList<bool>{true, true, false}));
        QVERIFY(!node->isExpanded());
        // The property system sees the same field.
        QVERIFY(node->setProperty("isExpanded", true));
        // Three signals came before, so a write through the property system must add exactly one.
        QCOMPARE(changes.count(), 4);
        QVERIFY(node->isExpanded());
    }

    void displayPath_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << "" << "";
        QTest::newRow("one level") << "Default" << "Default";
        QTest::newRow("two levels") << "A::B" << "A > B";
        // From three pieces on, only the last two are kept, with an ellipsis for whatever stood
        // above them.
        QTest::newRow("three levels") << "A::B::C" << QStringLiteral("\u2026 > B > C");
        QTest::newRow("four levels") << "A::B::C::D" << QStringLiteral("\u2026 > C > D");
        QTest::newRow("empty pieces dropped") << "A::::B" << "A > B";
        // With fewer than two pieces there is nothing to join, so the name comes back untouched,
        // separators included.
        QTest::newRow("one piece shown as given") << "::A" << "::A";
        QTest::newRow("only separators") << "::" << "::";
    }
    void displayPath()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(HierarchicalDeckPicker::displayPath(name), expected);
    }
};

CARDORA_TEST(DeckTreeTest)
#include "DeckTreeTest.moc"
