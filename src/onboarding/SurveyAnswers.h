#pragma once

#include <QList>
#include <QString>

#include <optional>

// The answers of the onboarding's three-question survey. The raw values are
// what the user-defaults store keeps; the cards show labels of their own.
namespace cardora {

// Question 0: what Cardora is for.
enum class UseCase {
    languageLearning,
    medicalSchool,
    generalStudy,
    programming,
    other,
};

// Question 1: time in Anki each day. The ranges use ASCII hyphens.
enum class StudyTimeOption {
    under15,
    fifteenToThirty,
    thirtyToSixty,
    overSixty,
};

// Question 2: how long the user has used Anki. "1–2 Years" has an en dash.
enum class ExperienceDuration {
    brandNew,
    underSixMonths,
    oneToTwoYears,
    overThreeYears,
};

inline QString rawValue(UseCase value)
{
    switch (value) {
    case UseCase::languageLearning: return QStringLiteral("Language Learning");
    case UseCase::medicalSchool: return QStringLiteral("Medical School");
    case UseCase::generalStudy: return QStringLiteral("General Study");
    case UseCase::programming: return QStringLiteral("Programming & Tech");
    case UseCase::other: return QStringLiteral("Other");
    }
    return {};
}

inline QString rawValue(StudyTimeOption value)
{
    switch (value) {
    case StudyTimeOption::under15: return QStringLiteral("<15 minutes");
    case StudyTimeOption::fifteenToThirty: return QStringLiteral("15-30 minutes");
    case StudyTimeOption::thirtyToSixty: return QStringLiteral("30-60 minutes");
    case StudyTimeOption::overSixty: return QStringLiteral("1 hour+");
    }
    return {};
}

inline QString rawValue(ExperienceDuration value)
{
    switch (value) {
    case ExperienceDuration::brandNew: return QStringLiteral("Brand New");
    case ExperienceDuration::underSixMonths: return QStringLiteral("<6 Months");
    case ExperienceDuration::oneToTwoYears: return QStringLiteral("1\u20132 Years");
    case ExperienceDuration::overThreeYears: return QStringLiteral("3+ Years");
    }
    return {};
}

// Every case in declaration order.
template <typename Answer>
const QList<Answer>& allCases();

template <>
inline const QList<UseCase>& allCases<UseCase>()
{
    static const QList<UseCase> cases{UseCase::languageLearning, UseCase::medicalSchool, UseCase::generalStudy,
                                      UseCase::programming, UseCase::other};
    return cases;
}

template <>
inline const QList<StudyTimeOption>& allCases<StudyTimeOption>()
{
    static const QList<StudyTimeOption> cases{StudyTimeOption::under15, StudyTimeOption::fifteenToThirty,
                                              StudyTimeOption::thirtyToSixty, StudyTimeOption::overSixty};
    return cases;
}

template <>
inline const QList<ExperienceDuration>& allCases<ExperienceDuration>()
{
    static const QList<ExperienceDuration> cases{ExperienceDuration::brandNew, ExperienceDuration::underSixMonths,
                                                 ExperienceDuration::oneToTwoYears,
                                                 ExperienceDuration::overThreeYears};
    return cases;
}

// The case whose raw value is raw, or none.
template <typename Answer>
std::optional<Answer> fromRawValue(const QString& raw)
{
    for (Answer answer : allCases<Answer>())
        if (rawValue(answer) == raw)
            return answer;
    return std::nullopt;
}

} // namespace cardora
