#pragma once

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// The fixed copy of the settings window's guide pages. Each row gets a fresh
// id when its list is built; the id only tells rows apart.
namespace cardora {

struct SettingsFeatureCopy {
    QUuid id = QUuid::createUuid();
    QString title;
    QString description;
};

struct SettingsCardTypeCopy {
    QUuid id = QUuid::createUuid();
    QString title;
    QString description;
    std::optional<QString> note;
};

struct SettingsCardTypeGroup {
    QUuid id = QUuid::createUuid();
    QString title;
    std::optional<QString> description;
    QList<SettingsCardTypeCopy> items;
};

struct SettingsInstructionStep {
    QUuid id = QUuid::createUuid();
    int number = 0;
    QString title;
    QString description;
    QString icon;
    bool showsCode = false; // the add-on code row follows the text
};

struct SettingsHelpLink {
    QUuid id = QUuid::createUuid();
    QString label;
    QString url;
};

struct SettingsAboutFeature {
    QUuid id = QUuid::createUuid();
    QString icon;
    QString text;
};

namespace settingscopy {

QList<SettingsFeatureCopy> mainFeaturesEntries();
QList<SettingsCardTypeGroup> cardTypeGroups();
// Built once and kept for the life of the process.
const QList<SettingsInstructionStep>& instructionSteps();
const QList<SettingsHelpLink>& helpLinks();
const QList<SettingsAboutFeature>& aboutFeatures();
const QStringList& creditLines();

} // namespace settingscopy
} // namespace cardora
