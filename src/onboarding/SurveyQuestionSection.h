#pragma once

#include <QList>
#include <QWidget>

namespace cardora {

// A survey question: its title, the line under it and its cards in a grid
// of `columns` columns, 12 apart both ways.
class SurveyQuestionSection : public QWidget {
    Q_OBJECT
public:
    SurveyQuestionSection(const QString& title, const QString& subtitle, int columns, const QList<QWidget*>& content,
                          QWidget* parent = nullptr);
};

} // namespace cardora
