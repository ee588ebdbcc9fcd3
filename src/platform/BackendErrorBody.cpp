#include "platform/BackendErrorBody.h"

#include "base/Json.h"

#include <QJsonObject>

namespace cardora {

namespace {
QString stringOrEmpty(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}
} // namespace

BackendError backendErrorFromBody(int status, const QByteArray& body)
{
    const auto object = json::parseObject(body).value_or(QJsonObject());
    // Auth answers carry "error_code" + "msg" or, in the older form,
    // "error" + "error_description"; table queries carry "code" + "message".
    QString code = stringOrEmpty(object, "error_code");
    if (code.isEmpty())
        code = stringOrEmpty(object, "code");
    if (code.isEmpty() && object.contains(QStringLiteral("error_description"))) {
        code = stringOrEmpty(object, "error");
        // The older form names one code, "invalid_grant", for several
        // refusals of a sign-in; the one a user can act on gets its own.
        if (code == QLatin1String("invalid_grant")
            && stringOrEmpty(object, "error_description") == QLatin1String("Email not confirmed"))
            code = QStringLiteral("email_not_confirmed");
    }
    QString message;
    for (const char* key : {"msg", "message", "error_description", "error"}) {
        message = stringOrEmpty(object, key);
        if (!message.isEmpty())
            break;
    }
    if (message.isEmpty())
        message = QStringLiteral("The backend answered with status %1").arg(status);
    return BackendError(message, status, code);
}

} // namespace cardora
