/*
 * Tests how keyword candidates are drawn from an app's store texts, from the forms of a single
 * word to the full list. Free text is cut into runs of words, ended for example by a full stop, a
 * number or a stop word, and neighbouring words of one run form phrases. extract collects words
 * and phrases from the name, subtitle, keyword field, metadata and tracked keywords, pairs words
 * across fields, and adds plural or singular forms for some countries.
 */
#include "services/engine/keyword_candidates.h"

#include <QTest>

using KC = KeywordCandidates;

class TestKeywordCandidates : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void wordForms_data()
    {
        // Both functions leave a word alone when it already has the wanted form: photos stays as
        // plural, box as singular. A final y turns into ies after a consonant, as in city, but not
        // after a vowel, as in day. Words in ss count as singular, so glass gives glasses.
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("plural");
        QTest::addColumn<QString>("singular");
        QTest::newRow("app") << "app" << "apps" << "app";
        QTest::newRow("box") << "box" << "boxes" << "box";
        QTest::newRow("class") << "class" << "classes" << "class";
        QTest::newRow("watch") << "watch" << "watches" << "watch";
        QTest::newRow("city") << "city" << "cities" << "city";
        QTest::newRow("day") << "day" << "days" << "day";
        QTest::newRow("photos") << "photos" << "photos" << "photo";
        QTest::newRow("go") << "go" << "go" << "go";
        QTest::newRow("cities") << "cities" << "cities" << "city";
        // Cutting ies to y would give "ty", so this short word just loses its s, while cities
        // becomes city.
        QTest::newRow("ties") << "ties" << "ties" << "tie";
        QTest::newRow("boxes") << "boxes" << "boxes" << "box";
        QTest::newRow("watches") << "watches" << "watches" << "watch";
        QTest::newRow("glass") << "glass" << "glasses" << "glass";
        QTest::newRow("bus") << "bus" << "bus" << "bus";
    }
    void wordForms()
    {
        QFETCH(QString, word);
        QFETCH(QString, plural);
        QFETCH(QString, singular);
        QCOMPARE(KC::pluralize(word), plural);
        QCOMPARE(KC::singularize(word), singular);
    }

    void extractWords()
    {
        // The words come out in lower case and in text order. The stop word "the" is dropped along
        // with the punctuation.
        QCOMPARE(KC::extractWords(QStringLiteral("Photo & Video Editor: the Best!")),
                 QStringList({"photo", "video", "editor", "best"}));
        // A no-break space separates words like any other space.
        QCOMPARE(KC::extractWords(QStringLiteral("Éditeur\u00a0photo")), QStringList({"éditeur", "photo"}));
    }

    void textPhrases_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("exclude");
        QTest::addColumn<bool>("unigrams");
        QTest::addColumn<QStringList>("expected");
        // The runs are "edit photos fast", "share", "photos" and "friends": the full stop, the
        // number and the stop word "with" each end one. So "share photos" is no candidate. The
        // expected list is sorted and holds photos once, although the text has it twice.
        QTest::newRow("sentences, digits and stop words end a run")
            << "Edit photos fast. Share 100 photos with friends" << "" << true
            << QStringList{"edit", "edit photos", "edit photos fast", "fast", "friends", "photos", "photos fast", "share"};
        QTest::newRow("without single words") << "Edit photos fast. Share 100 photos with friends" << "" << false
                                               << QStringList{"edit photos", "edit photos fast", "photos fast"};
        // An address is taken out before the runs are formed, so its neighbours meet: "visit
        // daily" and "try editing" are expected although the words are not adjacent in the text.
        QTest::newRow("web address and domain words give nothing")
            << "Visit https://snap.example.com/help daily. Try photomagic.io editing" << "" << true
            << QStringList{"daily", "editing", "try", "try editing", "visit", "visit daily"};
        QTest::newRow("a domain word takes the rest of its run")
            << "Go to shop.example.COM/deals-today now for photo deals" << "" << true
            << QStringList{"deals", "photo", "photo deals"};
        QTest::newRow("domain words with dashes and several names")
            << "Fast notes-app.co.uk.net notes; sync.Me daily" << "" << true
            << QStringList{"daily", "fast", "fast notes", "notes"};
        // The @ is no part of a domain word, so just notes.io is removed and fox remains from the
        // mail address. A dash is part of one, so fox-notes.rs goes as a whole.
        QTest::newRow("a domain word after a non-word character") << "Mail me at fox@notes.io or visit fox-notes.rs!" << ""
                                                                   << true << QStringList{"fox", "mail", "visit"};
        QTest::newRow("the long s matches s") << QString::fromUtf8("Edit.photos.com.r\u017F fast editor") << "" << true
                                               << QStringList{"editor", "fast", "fast editor"};
        // The word photo.editor does not end like a domain, so it stays as two words, and its dot
        // keeps them from forming a phrase. The double dot breaks up a.b..com, which leaves com as
        // an ordinary word.
        QTest::newRow("two dots in a row end a domain word") << "Tools e.g. photo.editor and a.b..com style" << "" << true
                                                             << QStringList{"com", "com style", "editor", "photo", "style", "tools"};
        // The slash alone separates colour and filter, so they pair up. The space and bracket
        // before vintage have an empty token between them, which ends the run.
        QTest::newRow("one separator joins, an empty token between two ends a run")
            << "colour/filter (vintage) tools" << "" << true
            << QStringList{"colour", "colour filter", "filter", "tools", "vintage"};
        QTest::newRow("developer words are excluded") << "Acme photo editor for labs teams" << "Acme Labs" << false
                                                       << QStringList{"photo editor"};
        QTest::newRow("diacritics give a plain form too") << "Café menu" << "" << true
                                                           << QStringList{"cafe", "cafe menu", "café", "café menu", "menu"};
        // Phrases that hold a word twice, "snap snap" and "snap snap shot", are left out, while
        // "snap shot" from the second snap remains.
        QTest::newRow("repeated words make no phrase") << "snap snap shot" << "" << true
                                                        << QStringList{"shot", "snap", "snap shot"};
    }
    void textPhrases()
    {
        QFETCH(QString, text);
        QFETCH(QString, exclude);
        QFETCH(bool, unigrams);
        QFETCH(QStringList, expected);
        QCOMPARE(KC::candidatesFromText(text, exclude, unigrams), expected);
    }

    void extract_data()
    {
        QTest::addColumn<QString>("appName");
        QTest::addColumn<QString>("country");
        QTest::addColumn<bool>("googlePlay");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("keywordField");
        QTest::addColumn<QString>("metadata");
        // An empty list here means that the full result is not compared, so a row cannot use it to
        // demand an empty result. Such rows rely on present and absent.
        QTest::addColumn<QStringList>("exact");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");

        QTest::newRow("name only, de") << "Photo Editor" << "de" << false << "" << "" << "{}"
                                       << QStringList{"editor", "photo", "photo editor"} << QStringList{} << QStringList{};
        QTest::newRow("name only, us: every word gets its variants")
            << "Photo Editor" << "us" << false << "" << "" << "{}"
            << QStringList{"editor", "photo", "photo editor", "photos", "editors"} << QStringList{} << QStringList{};
        QTest::newRow("variants for gb, au, ca and en")
            << "Photo" << "gb" << false << "" << "" << "{}" << QStringList{} << QStringList{"photos"} << QStringList{};
        QTest::newRow("en") << "Photo" << "en" << false << "" << "" << "{}" << QStringList{} << QStringList{"photos"}
                            << QStringList{};
        QTest::newRow("no variants for de") << "Photo Cities" << "de" << false << "" << "" << "{}" << QStringList{}
                                            << QStringList{} << QStringList{"photos", "city"};
        // The description writes Lumina with a capital each time, so it is taken for a brand and
        // gets no plural. It has photo in lower case, so that word gets photos as usual.
        QTest::newRow("brand from the description's capitals")
            << "Lumina Photo" << "us" << false << "" << ""
            << "{\"appDescription\":\"Lumina helps you fix every photo. Lumina is quick.\"}" << QStringList{}
            << QStringList{"photos"} << QStringList{"luminas"};
        QTest::newRow("brand gets only its singular") << "Snapsters Photo" << "us" << false << "" << ""
                                                      << "{\"appDescription\":\"Snapsters fix every photo.\"}"
                                                      << QStringList{} << QStringList{"snapster", "photos"}
                                                      << QStringList{"snapsterses"};
        // Entries are trimmed and the empty ones between commas dropped. Pairs are made in both
        // orders, between name and keyword field and also within the field, and Café takes part
        // with its plain form too.
        QTest::newRow("keyword field terms, plain forms and cross pairs")
            << "Photo" << "de" << false << "" << "Filter, Café ,," << "{}" << QStringList{}
            << QStringList{"filter", "café", "cafe", "photo filter", "filter photo", "photo café", "café photo",
                           "photo cafe", "cafe photo", "filter café", "café filter"}
            << QStringList{""};
        QTest::newRow("developer words never in long-text phrases")
            << "Snap" << "de" << false << "" << ""
            << "{\"appDescription\":\"Acme photo editor. Acme labs collage maker\",\"appDeveloper\":\"Acme Labs\"}"
            << QStringList{} << QStringList{"photo editor", "collage maker"}
            << QStringList{"acme photo", "labs collage", "acme", "photo"};
        // The long text gives phrases but no single words for this store. "Graphics Design" is
        // taken as a phrase, while the & in the other genre ends the run, so "photo video" is not.
        QTest::newRow("app store long text gives no single words")
            << "Snap" << "de" << false << "" << "" << "{\"appDescription\":\"vintage collage maker\",\"appGenres\":[\"Graphics Design\", \"Photo & Video\"]}"
            << QStringList{} << QStringList{"vintage collage", "vintage collage maker", "graphics design"}
            << QStringList{"vintage", "collage", "photo video"};
        // The summary takes the subtitle's role, so its words pair with the name, as in "snap
        // quick". Unlike in the App Store rows, the description gives single words as well.
        QTest::newRow("google play: summary replaces an empty subtitle, keyword field ignored")
            << "Snap" << "de" << true << "" << "ignored words"
            << "{\"appSummary\":\"Quick collage\",\"appDescription\":\"vintage filters\"}" << QStringList{}
            << QStringList{"quick collage", "snap quick", "quick snap", "vintage", "filters", "vintage filters"}
            << QStringList{"ignored", "ignored words"};
    }
    void extract()
    {
        QFETCH(QString, appName);
        QFETCH(QString, country);
        QFETCH(bool, googlePlay);
        QFETCH(QString, subtitle);
        QFETCH(QString, keywordField);
        QFETCH(QString, metadata);
        QFETCH(QStringList, exact);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        KC::Input input;
        input.appName = appName;
        input.country = country;
        input.googlePlay = googlePlay;
        input.subtitle = subtitle;
        input.keywordField = keywordField;
        // Rows without metadata pass {} because an empty string would not parse.
        input.regionMetadata = Json::parse(metadata.toStdString());
        const QStringList result = KC::extract(input);
        if (!exact.isEmpty()) {
            QCOMPARE(result, exact);
        }
        for (const QString &p : present) {
            QVERIFY2(result.contains(p), qPrintable(p + " missing from " + result.join(QLatin1Char('|'))));
        }
        for (const QString &a : absent) {
            QVERIFY2(!result.contains(a), qPrintable(a + " unexpected in " + result.join(QLatin1Char('|'))));
        }
    }

    void trackedAndSecondFieldOrder()
    {
        KC::Input input;
        input.appName = QStringLiteral("Snap");
        input.country = QStringLiteral("fr");
        input.keywordField = QStringLiteral("alpha");
        // The tracked keyword must come out trimmed and in lower case, and the empty one must not
        // take a place in the order checked below.
        input.trackedKeywords = QStringList{QStringLiteral("  Tracked Term "), QString()};
        input.extraAsoFields = Json{{"asoSubtitle", "Quick beta"}, {"asoKeywords", "gamma,delta"}};
        // The first four places are fixed; the pairs after them are looked up anywhere in the
        // list. The country fr is not among those tested for word variants.
        const QStringList result = KC::extract(input);
        // keyword field, second keyword field and tracked keywords come first, in that order
        QCOMPARE(result.mid(0, 4), QStringList({"alpha", "gamma", "delta", "tracked term"}));
        QVERIFY(result.contains(QStringLiteral("snap gamma")));   // B x X
        QVERIFY(result.contains(QStringLiteral("quick alpha")));  // E x K
        QVERIFY(result.contains(QStringLiteral("gamma delta")));  // X x X
        QVERIFY(result.contains(QStringLiteral("delta gamma")));
    }
};

QTEST_GUILESS_MAIN(TestKeywordCandidates)
#include "tst_keyword_candidates.moc"
