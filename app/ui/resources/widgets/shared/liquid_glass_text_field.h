#pragma once

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

#include <functional>

class TextCursor;

// A text field on a rounded box, one line or (maxLines above 1) several. The caller may hand in
// its own editor as the text controller (it keeps owning the text; the field never deletes it);
// focus goes to the editor. With obscureText the text is hidden at first and an eye icon
// toggles it. With maxLength the user cannot type beyond that many characters (counted as the
// user sees them) and a counter "n/max" shows under the box; a longer text put in by the program
// is kept whole, and edits that do not lengthen it stay possible.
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
        int maxLength = 0; // 0: no limit and no counter
        int maxLines = 1;  // above 1: a multi-line field that grows up to that many lines
        int minLines = 1;  // a multi-line field's height before it grows (at most maxLines)
        QPlainTextEdit *multiLineController = nullptr; // the caller's editor of a multi-line field
    };

    explicit LiquidGlassTextField(Config config, QWidget *parent = nullptr);
    ~LiquidGlassTextField() override;

    // The one-line editor (none in a multi-line field) and the multi-line editor (none otherwise).
    QLineEdit *editor() const { return m_editor; }
    QPlainTextEdit *multiLineEditor() const { return m_multi; }
    QString text() const;
    bool isMultiLine() const { return m_multi != nullptr; }
    int maxLength() const { return m_config.maxLength; }
    // The counter's text ("12/30"), empty without a limit.
    QString counterText() const;
    // The caller rebuilt the field with this starting text: an owned text that differs from the
    // previous starting text is replaced by it, unless it already reads so; a caller's
    // controller is left alone.
    void setInitialText(const QString &text);

    // Characters as the user sees them (a flag or an accented letter counts once).
    static int characterCount(const QString &text);
    bool isObscured() const { return m_obscured; }
    void setObscured(bool obscured);
    QString hintText() const { return m_config.hintText; }
    void setHintText(const QString &hint);
    QWidget *eyeToggle() const { return m_eye; }
    // The kit's cursor drawn over the editor.
    TextCursor *textCursor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyColors();
    void placeChildren();
    void alignEditor();
    QRect boxRect() const;
    int boxHeight() const;
    QWidget *editorWidget() const;
    void setEditorText(const QString &text);
    void onTextChanged();
    void guardUserEdit(QObject *watched, QEvent *event);

    Config m_config;
    QPointer<QLineEdit> m_editor;
    QPointer<QPlainTextEdit> m_multi;
    bool m_ownsEditor = false;
    bool m_inUserEdit = false;
    QString m_lastText;
    bool m_obscured = false;
    QWidget *m_eye = nullptr;
    QPointer<TextCursor> m_cursor;
};
