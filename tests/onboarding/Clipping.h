#pragma once

#include <QLabel>
#include <QStringList>
#include <QWidget>

namespace cardora::test {

// The texts of the shown labels below root that are not drawn whole: a
// wrapping label shorter than its lines need, a one-line label narrower or
// lower than its text, or a label cut off by an ancestor up to root.
inline QStringList clippedTexts(const QWidget* root)
{
    QStringList clipped;
    for (const QLabel* label : root->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(root) || label->text().isEmpty())
            continue;
        bool cut = label->wordWrap() ? label->height() < label->heightForWidth(label->width())
                                     : label->width() < label->sizeHint().width()
                                           || label->height() < label->sizeHint().height();
        for (const QWidget* ancestor = label->parentWidget(); ancestor && !cut; ancestor = ancestor->parentWidget()) {
            cut = !ancestor->rect().contains(QRect(label->mapTo(ancestor, QPoint(0, 0)), label->size()));
            if (ancestor == root)
                break;
        }
        if (cut)
            clipped << label->text();
    }
    return clipped;
}

} // namespace cardora::test
