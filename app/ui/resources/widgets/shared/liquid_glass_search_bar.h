#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <functional>

class Spinner;
class TextCursor;

// A capsule search field: a magnifier (a spinner while loading) and one line of input. 180 wide,
// or all the width it is given when `expand` is set. The caller may hand in its own editor.
class LiquidGlassSearchBar : public QWidget {
    Q_OBJECT
public:
    struct Config {
        QLineEdit *controller = nullptr;
        std::function<void(const QString &)> onChanged;
        QString hintText; // the translation of "search" when empty
        bool expand = false;
        bool isLoading = false;
    };

    explicit LiquidGlassSearchBar(Config config, QWidget *parent = nullptr);
    ~LiquidGlassSearchBar() override;

    QLineEdit *editor() const { return m_editor; }
    void setLoading(bool loading);
    bool isLoading() const { return m_config.isLoading; }
    // The kit's cursor drawn over the editor.
    TextCursor *textCursor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void place();
    void applyColors();

    Config m_config;
    QPointer<QLineEdit> m_editor;
    bool m_ownsEditor = false;
    Spinner *m_spinner;
    QPointer<TextCursor> m_cursor;
};
