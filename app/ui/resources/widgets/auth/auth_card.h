#pragma once

#include <QWidget>

// The frame of the sign-in screens: the content on a card 400 wide, centred in the space given.
class AuthCard : public QWidget {
    Q_OBJECT
public:
    explicit AuthCard(QWidget *content, QWidget *parent = nullptr);

    QWidget *card() const { return m_card; }
    QWidget *content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_card;
    QWidget *m_content;
};
