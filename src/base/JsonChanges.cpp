/*
 * Compares before and after key by key and applies the differences to a copy of onto, calling
 * itself where objects meet.
 */
#include "base/JsonChanges.h"

#include <QStringList>

namespace cardora {

QJsonObject withChanges(const QJsonObject& onto, const QJsonObject& before, const QJsonObject& after)
{
    QJsonObject result = onto;
    QStringList keys = before.keys() + after.keys();
    keys.removeDuplicates();
    for (const QString& key : keys) {
        const QJsonValue was = before.value(key);
        const QJsonValue is = after.value(key);
        if (was == is)
            continue;
        if (is.isUndefined()) {
            result.remove(key);
            continue;
        }
        const QJsonValue there = result.value(key);
        // With onto {a:{x:1,y:2}}, a going from {x:1} to {x:3} gives {a:{x:3,y:2}}. Arrays are
        // replaced whole.
        if (is.isObject() && there.isObject() && (was.isObject() || was.isUndefined()))
            result.insert(key, withChanges(there.toObject(), was.toObject(), is.toObject()));
        else
            result.insert(key, is);
    }
    return result;
}

} // namespace cardora
