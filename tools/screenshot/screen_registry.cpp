/*
 * Holds the process-wide list of renderable screens, along with the sample texts and small
 * captions that screen builders use. Registrars in the screen files append to the list before
 * main() starts, and main() then walks it to list or render entries. While an entry is being
 * built, its builder can ask the context for texts in the chosen language and place captions that
 * take their colour from the current theme.
 */
#include "screen_registry.h"

#include "system/theme/current_theme.h"

#include <QLabel>

#include <QHash>

// The list is created on the first call, so a registrar in any file can append during static
// initialisation, whichever file comes first. Appending may move the entries, so don't hold a
// reference to one across a registration.
QList<ScreenEntry> &screenRegistry()
{
    static QList<ScreenEntry> screens;
    return screens;
}

QString ScreenContext::sample(const QString &key) const
{
    // Stand-in texts for the gallery (the screens that own such texts bring their own keys).
    static const QHash<QString, QHash<QString, QString>> samples = {
        {QStringLiteral("en"),
         {{"title", "Welcome back"},
          {"subtitle", "Sign in to continue"},
          {"email", "E-mail"},
          {"password", "Password"},
          {"typed", "ada@example.com"},
          {"button", "Sign in"},
          {"disabled", "Unavailable"},
          {"busy", "Working"},
          {"prompt", "No account yet? "},
          {"link", "Create one"},
          {"error", "The e-mail address or the password is wrong. Check both and try again; after several failed attempts the account is locked for a while and you will have to wait before signing in again."},
          {"warning", "The connection is slow."},
          {"success", "Saved"},
          {"dialog", "A dialog over a blurred window"},
          {"ok", "OK"}}},
        {QStringLiteral("ar"),
         {{"title", "مرحبًا بعودتك"},
          {"subtitle", "سجّل الدخول للمتابعة"},
          {"email", "البريد الإلكتروني"},
          {"password", "كلمة المرور"},
          {"typed", "ada@example.com"},
          {"button", "تسجيل الدخول"},
          {"disabled", "غير متاح"},
          {"busy", "جارٍ العمل"},
          {"prompt", "ليس لديك حساب؟ "},
          {"link", "أنشئ حسابًا"},
          {"error", "البريد الإلكتروني أو كلمة المرور غير صحيحة. تحقّق منهما وحاول مرة أخرى؛ بعد عدة محاولات فاشلة يُقفل الحساب لبعض الوقت وعليك الانتظار قبل تسجيل الدخول من جديد."},
          {"warning", "الاتصال بطيء."},
          {"success", "تم الحفظ"},
          {"dialog", "نافذة حوار فوق نافذة ضبابية"},
          {"ok", "حسنًا"}}},
    };
    // Falls back in two steps: a language without a table, such as "de", uses the English one, and
    // a key missing from the table is looked up in English and finally returned as it is.
    const auto lang = samples.constFind(language);
    // The conditional yields a temporary copy, which the const reference keeps alive until the
    // return. QHash shares its data, so the copy is cheap.
    const auto &table = lang != samples.constEnd() ? *lang : samples.value(QStringLiteral("en"));
    return table.value(key, samples.value(QStringLiteral("en")).value(key, key));
}

// The label has no parent, so the caller must put it in a layout or otherwise take ownership.
QLabel *sampleCaption(const QString &text)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setPixelSize(11);
    f.setWeight(QFont::DemiBold);
    label->setFont(f);
    QPalette pal = label->palette();
    // The colour is read once, here, so the theme has to be applied before the caption is created.
    pal.setColor(QPalette::WindowText, CurrentTheme::instance().colors().textTertiary);
    label->setPalette(pal);
    return label;
}
