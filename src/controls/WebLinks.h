#pragma once

#include <QString>

// Web addresses the windows open in the default browser. They are
// configuration of the product, kept together here.
namespace cardora::weblinks {

// The number under which AnkiConnect is published in Anki's add-on catalogue.
inline const QString ankiConnectAddonCode = QStringLiteral("2055492159");
inline const QString ankiDesktopDownload = QStringLiteral("https://apps.ankiweb.net");
inline const QString ankiConnectAddonPage = QStringLiteral("https://ankiweb.net/shared/info/2055492159");
inline const QString productDomain = QStringLiteral("cardora.app");
inline const QString productWebsite = QStringLiteral("https://cardora.app");
// The hosted board where users report bugs and suggest features.
inline const QString feedbackBoard = QStringLiteral("https://feedback.cardora.app");

} // namespace cardora::weblinks
