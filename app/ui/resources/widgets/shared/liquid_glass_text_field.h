#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <functional>

class QProxyStyle;

// A one-line text field on a rounded box. The caller may hand in its own QLineEdit as the text
// controller (it keeps owning the text; the field never deletes it); focus goes to the editor.
// With obscureText the text is hidden at first and an eye icon toggles it.
class LiquidGlassTextField : public QWidget {
    Q_OBJECT
public:
    struct Config {
        QLineEdit *controller = nullptr; // the caller's editor, or none for an owned one
        QString hintText;
        QString initialText;
        bool obscureText = false;
        std::function<void(const QString &)> onChanged;
        std::function<void(const QString &)> onSubmitted;
    };

    explicit LiquidGlassTextField(Config config, QWidget *parent = nullptr);
    ~LiquidGlassTextField() override;

    QLineEdit *editor() const { return m_editor; }
    QString text() const { return m_editor ? m_editor->text() : QString(); }
    bool isObscured() const { return m_obscured; }
    void setObscured(bool obscured);
    QString hintText() const { return m_config.hintText; }
    void setHintText(const QString &hint);
    QWidget *eyeToggle() const { return m_eye; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyColors();
    void placeChildren();

    Config m_config;
    QPointer<QLineEdit> m_editor;
    bool m_ownsEditor = false;
    bool m_obscured = false;
    QWidget *m_eye = nullptr;
    QProxyStyle *m_style = nullptr;
};
