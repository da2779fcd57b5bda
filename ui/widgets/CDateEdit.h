#pragma once

#include <QDateEdit>

#include <memory>

// A date edit that can hold no date: while nullable and empty it shows a blank
// field, reports a null date and accepts any text.
class CDateEdit : public QDateEdit
{
    Q_OBJECT
public:
    explicit CDateEdit(QWidget* parent = nullptr);
    ~CDateEdit() override;

    void setNullable(bool on);
    bool isNullable() const;
    void setEmpty(bool on);
    bool isEmpty() const;

    // Null while nullable and empty; else the edit's value.
    QDate date() const;
    QDateTime dateTime() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public slots:
    // An invalid value empties a nullable edit and is ignored otherwise.
    void setDateTime(const QDateTime& dateTime);
    void setDate(const QDate& date);
    void setTime(const QTime& time);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    QValidator::State validate(QString& input, int& pos) const override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
