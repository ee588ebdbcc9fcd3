#pragma once

#include <QJsonObject>

namespace cardora {

// `onto` with what `after` changed of `before`: keys added, changed or
// removed, object by object, so that what `onto` holds under keys the
// change did not touch stays. A key added as an object where `onto` has an
// object gets only the keys it added.
QJsonObject withChanges(const QJsonObject& onto, const QJsonObject& before, const QJsonObject& after);

} // namespace cardora
