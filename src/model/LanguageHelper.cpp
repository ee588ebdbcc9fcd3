/*
 * Holds the study languages as one table, built on the first call and kept for the life of the
 * program, and looks a language up in it by code. The look-up lower-cases its argument, walks the
 * table from the top and hands back a copy of the matching row, so a caller can't change the table
 * through it.
 */
#include "model/LanguageHelper.h"

namespace cardora {

namespace {
// One text fills both id and code, so the two can't differ. The country is passed for each row, so
// preferredCountry has a value throughout the table.
Language row(const char16_t* code, const char16_t* name, const char16_t* nativeName, const char16_t* country)
{
    const QString text = QString::fromUtf16(code);
    return Language{text, text, QString::fromUtf16(name), QString::fromUtf16(nativeName), QString::fromUtf16(country)};
}
} // namespace

const QList<Language>& LanguageHelper::supportedLanguages()
{
    static const QList<Language> table{
        row(u"en", u"English", u"English", u"US"),
        row(u"es", u"Spanish", u"Español", u"ES"),
        row(u"fr", u"French", u"Français", u"FR"),
        row(u"de", u"German", u"Deutsch", u"DE"),
        row(u"it", u"Italian", u"Italiano", u"IT"),
        row(u"pt", u"Portuguese", u"Português", u"PT"),
        row(u"ru", u"Russian", u"Русский", u"RU"),
        row(u"ja", u"Japanese", u"日本語", u"JP"),
        row(u"zh", u"Chinese (Mandarin)", u"中文 (普通话)", u"CN"),
        row(u"yue", u"Chinese (Cantonese)", u"中文 (廣東話)", u"HK"),
        row(u"ko", u"Korean", u"한국어", u"KR"),
        row(u"ar", u"Arabic", u"العربية", u"SA"),
        row(u"hi", u"Hindi", u"हिन्दी", u"IN"),
        row(u"nl", u"Dutch", u"Nederlands", u"NL"),
        row(u"sv", u"Swedish", u"Svenska", u"SE"),
        row(u"no", u"Norwegian", u"Norsk", u"NO"),
        row(u"da", u"Danish", u"Dansk", u"DK"),
        row(u"fi", u"Finnish", u"Suomi", u"FI"),
        row(u"pl", u"Polish", u"Polski", u"PL"),
        row(u"tr", u"Turkish", u"Türkçe", u"TR"),
        row(u"el", u"Greek", u"Ελληνικά", u"GR"),
        row(u"he", u"Hebrew", u"עברית", u"IL"),
        row(u"th", u"Thai", u"ไทย", u"TH"),
        row(u"vi", u"Vietnamese", u"Tiếng Việt", u"VN"),
        row(u"id", u"Indonesian", u"Bahasa Indonesia", u"ID"),
        row(u"cs", u"Czech", u"Čeština", u"CZ"),
        row(u"hu", u"Hungarian", u"Magyar", u"HU"),
        row(u"ro", u"Romanian", u"Română", u"RO"),
        row(u"uk", u"Ukrainian", u"Українська", u"UA"),
    };
    return table;
}

std::optional<Language> LanguageHelper::language(const QString& code)
{
    // No trimming and no region stripping: "en-US" is not "en".
    const QString wanted = code.toLower();
    // Only the argument is lower-cased, not the row: a code added to the table in upper case would
    // not be found. "YUE" becomes "yue" and matches the tenth row.
    for (const Language& language : supportedLanguages()) {
        if (language.code == wanted)
            return language;
    }
    return std::nullopt;
}

} // namespace cardora
