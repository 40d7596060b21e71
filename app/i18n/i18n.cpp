/*
 * Holds the program's texts for ten locales in one table and finds the text for a key. The table
 * is built once, on first use, by passing its basic rows through three functions that append
 * further texts. parseLocale reduces any locale name to one the table has, with English as the
 * last resort. The current and fallback locales are shared static state: tr returns bare keys
 * until a current locale is set, then searches that locale, its language and the fallback in turn.
 */
#include "i18n/i18n.h"

#include <QMap>
#include <array>
#include <iterator>
#include <map>

#include "i18n/browser_texts.h"
#include "os/system_locale.h"

namespace {
using Entries = std::vector<std::pair<QString, QString>>;

// These two entries must stay first and in this order: supportedLocales reads the display name
// from place 0 and the English name from place 1.
Entries names(const char* display, const char* english) {
    return {{QStringLiteral("LocaleDisplayName"), QString::fromUtf8(display)},
            {QStringLiteral("LocaleEnglishName"), QString::fromUtf8(english)}};
}

// Appends without looking for duplicates. Should a key be added twice to a locale, the earlier
// text wins, since _lookup stops at the first match.
Entries withTexts(Entries entries, std::initializer_list<std::pair<const char*, const char*>> texts) {
    for (const auto& [k, v] : texts) entries.emplace_back(QString::fromUtf8(k), QString::fromUtf8(v));
    return entries;
}

// Each of these English sentences is both the lookup key and the English text. Callers may pass
// the sentence as a literal of their own, as the unreachable notice does, so changing a word here
// means changing it there too; otherwise the lookup misses and the user sees English.
const char* const kMicrophone = "You need to allow microphone permission to use this feature.";
const char* const kAsk = "Are you sure you want to clear the cache?";
const char* const kNotSaved = "The file could not be saved.";
const char* const kNotScheduled = "The cache could not be scheduled for clearing.";
const char* const kClose = "The application will close, requiring a manual restart.";
const char* const kSignInFailed = "Sign-in failed. Please try again.";
const char* const kLinkRefused = "This link cannot be opened in Lumora.";
const char* const kNoSpace = "There is not enough free space on the disk.";
// The caller puts the folder in place of %1 after the lookup, so a translation must keep the
// marker. The same goes for the other texts with numbered markers.
const char* const kNoAccess = "Files cannot be saved in the folder %1.";
const char* const kNameTooLong = "The file name is too long. Please choose a shorter name.";
const char* const kFolderGone = "The folder %1 does not exist.";
const char* const kUnreachable = "The Lumora service cannot be reached.";
const char* const kKeepTrying = "Check your internet connection. Lumora will keep trying by itself.";

// The notice shown when the first page cannot reach the service: in every
// locale, since it is all the user sees.
Entries withUnreachable(Entries entries, const char* unreachable, const char* keepTrying, const char* retry) {
    // Used by the locales that have only these three texts beside their names; English, Japanese
    // and Simplified Chinese list the same keys in their longer rows.
    return withTexts(std::move(entries), {{kUnreachable, unreachable}, {kKeepTrying, keepTrying}, {"Retry", retry}});
}

// Adds each key's text in every locale of the table, in key order.
template <std::size_t N>
I18N::Table withEveryLocale(I18N::Table table, const char* const (&keys)[N],
                            const std::map<QString, std::array<const char*, N>>& texts) {
    for (auto& [locale, entries] : table) {
        // at() throws when a locale of the table has no row in the map, so adding a locale to the
        // table means adding a row to every map passed here. The throw would come on the first use
        // of the table, not at compile time.
        const auto& translated = texts.at(locale);
        // Keys and translations are paired by index, as both arrays have length N. A row with
        // fewer texts still compiles and leaves empty strings at its end, which tr passes over.
        for (std::size_t i = 0; i < N; ++i)
            entries.emplace_back(QString::fromUtf8(keys[i]), QString::fromUtf8(translated[i]));
    }
    return table;
}

// What a page's request for a device asks, and the two answers: in every
// locale, since the user must know what they allow.
const char* const kPermissionKeys[] = {
    "Lumora wants to use your microphone", "Lumora wants to use your camera",
    "Lumora wants to use your camera and microphone", "Lumora wants to share your screen",
    "Lumora wants to show notifications", "Allow", "Block"};

I18N::Table withPermissionQuestions(I18N::Table table) {
    using Texts = std::array<const char*, std::size(kPermissionKeys)>;
    // Each row follows the order of kPermissionKeys: microphone, camera, both, screen,
    // notifications, then the two answers. The English row repeats the keys because
    // withEveryLocale demands a row for each locale, even where the text equals the key.
    static const std::map<QString, Texts> texts{
        {QStringLiteral("de"), {"Lumora möchte Ihr Mikrofon verwenden", "Lumora möchte Ihre Kamera verwenden",
                                "Lumora möchte Ihre Kamera und Ihr Mikrofon verwenden",
                                "Lumora möchte Ihren Bildschirm freigeben", "Lumora möchte Benachrichtigungen anzeigen",
                                "Zulassen", "Blockieren"}},
        {QStringLiteral("en"), {kPermissionKeys[0], kPermissionKeys[1], kPermissionKeys[2], kPermissionKeys[3],
                                kPermissionKeys[4], kPermissionKeys[5], kPermissionKeys[6]}},
        {QStringLiteral("es"), {"Lumora quiere usar su micrófono", "Lumora quiere usar su cámara",
                                "Lumora quiere usar su cámara y su micrófono", "Lumora quiere compartir su pantalla",
                                "Lumora quiere mostrar notificaciones", "Permitir", "Bloquear"}},
        {QStringLiteral("fr"), {"Lumora souhaite utiliser votre microphone", "Lumora souhaite utiliser votre caméra",
                                "Lumora souhaite utiliser votre caméra et votre microphone",
                                "Lumora souhaite partager votre écran", "Lumora souhaite afficher des notifications",
                                "Autoriser", "Bloquer"}},
        {QStringLiteral("it"), {"Lumora vuole usare il tuo microfono", "Lumora vuole usare la tua fotocamera",
                                "Lumora vuole usare la tua fotocamera e il tuo microfono",
                                "Lumora vuole condividere il tuo schermo", "Lumora vuole mostrare notifiche",
                                "Consenti", "Blocca"}},
        {QStringLiteral("ja"), {"Lumora がマイクの使用を求めています", "Lumora がカメラの使用を求めています",
                                "Lumora がカメラとマイクの使用を求めています", "Lumora が画面の共有を求めています",
                                "Lumora が通知の表示を求めています", "許可", "ブロック"}},
        {QStringLiteral("ko"), {"Lumora에서 마이크를 사용하려고 합니다", "Lumora에서 카메라를 사용하려고 합니다",
                                "Lumora에서 카메라와 마이크를 사용하려고 합니다", "Lumora에서 화면을 공유하려고 합니다",
                                "Lumora에서 알림을 표시하려고 합니다", "허용", "차단"}},
        {QStringLiteral("pt"), {"O Lumora quer usar o seu microfone", "O Lumora quer usar a sua câmera",
                                "O Lumora quer usar a sua câmera e o seu microfone",
                                "O Lumora quer compartilhar a sua tela", "O Lumora quer mostrar notificações",
                                "Permitir", "Bloquear"}},
        {QStringLiteral("zh_Hans"), {"Lumora 想要使用您的麦克风", "Lumora 想要使用您的摄像头",
                                     "Lumora 想要使用您的摄像头和麦克风", "Lumora 想要共享您的屏幕",
                                     "Lumora 想要显示通知", "允许", "阻止"}},
        {QStringLiteral("zh_Hant"), {"Lumora 想要使用您的麥克風", "Lumora 想要使用您的相機",
                                     "Lumora 想要使用您的相機和麥克風", "Lumora 想要分享您的螢幕",
                                     "Lumora 想要顯示通知", "允許", "封鎖"}},
    };
    // The table is moved in and handed back, so the three functions can be nested without copying
    // it at each step.
    return withEveryLocale(std::move(table), kPermissionKeys, texts);
}

// A page's own questions ("Leave page?", alert, confirm, prompt) and what an
// export says when its page let the file go: in every locale, since they
// stand between the user and their work.
const char* const kPageQuestionKeys[] = {"Leave page?", "Changes you made may not be saved.", "Leave", "Stay",
                                         "%1 says", "The page no longer offers the file."};

I18N::Table withPageQuestions(I18N::Table table) {
    using Texts = std::array<const char*, std::size(kPageQuestionKeys)>;
    // Rows follow kPageQuestionKeys: title, warning, leave, stay, the heading of a page's message,
    // and the lost file. The fifth text takes a value for %1, and its place differs by language.
    static const std::map<QString, Texts> texts{
        {QStringLiteral("de"), {"Seite verlassen?", "Ihre Änderungen werden möglicherweise nicht gespeichert.",
                                "Verlassen", "Bleiben", "%1 meldet", "Die Seite bietet die Datei nicht mehr an."}},
        {QStringLiteral("en"), {kPageQuestionKeys[0], kPageQuestionKeys[1], kPageQuestionKeys[2],
                                kPageQuestionKeys[3], kPageQuestionKeys[4], kPageQuestionKeys[5]}},
        {QStringLiteral("es"), {"¿Salir de la página?", "Es posible que no se guarden los cambios que has hecho.",
                                "Salir", "Quedarse", "%1 dice", "La página ya no ofrece el archivo."}},
        {QStringLiteral("fr"), {"Quitter la page ?", "Les modifications que vous avez apportées ne seront peut-être pas enregistrées.",
                                "Quitter", "Rester", "%1 indique", "La page ne propose plus le fichier."}},
        {QStringLiteral("it"), {"Uscire dalla pagina?", "Le modifiche apportate potrebbero non essere salvate.",
                                "Esci", "Resta", "%1 dice", "La pagina non offre più il file."}},
        {QStringLiteral("ja"), {"このページを離れますか？", "行った変更が保存されない可能性があります。",
                                "離れる", "留まる", "%1 の表示内容", "このページはもうファイルを提供していません。"}},
        {QStringLiteral("ko"), {"페이지에서 나가시겠습니까?", "변경사항이 저장되지 않을 수 있습니다.",
                                "나가기", "머무르기", "%1 메시지", "페이지에서 더 이상 파일을 제공하지 않습니다."}},
        {QStringLiteral("pt"), {"Sair da página?", "É possível que as alterações feitas não sejam salvas.",
                                "Sair", "Ficar", "%1 diz", "A página não oferece mais o arquivo."}},
        {QStringLiteral("zh_Hans"), {"要离开此页面吗？", "系统可能不会保存您所做的更改。",
                                     "离开", "留下", "%1 显示", "该页面不再提供此文件。"}},
        {QStringLiteral("zh_Hant"), {"要離開這個頁面嗎？", "系統可能不會儲存你所做的變更。",
                                     "離開", "留下", "%1 顯示", "該頁面不再提供此檔案。"}},
    };
    // Appended after the permission texts, so each locale gains six more entries behind those it
    // has.
    return withEveryLocale(std::move(table), kPageQuestionKeys, texts);
}

// Deprecated language subtags and their current codes.
QString canonicalLanguage(const QString& language) {
    // Lets a locale given with an old code find the texts filed under the new one. The table
    // itself has none of these languages at present, so for its ten locales the function changes
    // nothing.
    static const QMap<QString, QString> replaced{{QStringLiteral("iw"), QStringLiteral("he")},
                                                 {QStringLiteral("in"), QStringLiteral("id")},
                                                 {QStringLiteral("ji"), QStringLiteral("yi")},
                                                 {QStringLiteral("jw"), QStringLiteral("jv")},
                                                 {QStringLiteral("mo"), QStringLiteral("ro")},
                                                 {QStringLiteral("tl"), QStringLiteral("fil")}};
    // The second argument is the default: "iw" gives "he", while "de" is not in the map and comes
    // back as it was.
    return replaced.value(language, language);
}

QString canonicalRegion(const QString& region) {
    // The match is case-sensitive, so only upper-case region codes are replaced. Script names such
    // as "Hant" pass through here as well and stay unchanged.
    static const QMap<QString, QString> replaced{{QStringLiteral("BU"), QStringLiteral("MM")},
                                                 {QStringLiteral("DD"), QStringLiteral("DE")},
                                                 {QStringLiteral("FX"), QStringLiteral("FR")},
                                                 {QStringLiteral("TP"), QStringLiteral("TL")},
                                                 {QStringLiteral("YD"), QStringLiteral("YE")},
                                                 {QStringLiteral("ZR"), QStringLiteral("CD")}};
    return replaced.value(region, region);
}

QString secondOrNull(const I18NLocale& locale) {
    // A locale without a second part yields a name such as "ja_null". No key of the table looks
    // like that, so the first search in tr misses on purpose and the search by language takes
    // over.
    return locale.second.isEmpty() ? QStringLiteral("null") : canonicalRegion(locale.second);
}
}  // namespace

const I18N::Table& I18N::table() {
    static const Table t = withBrowserTexts(withPageQuestions(withPermissionQuestions({
        {QStringLiteral("de"), withUnreachable(names("Deutsch", "German"), "Der Lumora-Dienst ist nicht erreichbar.",
                                                "Prüfen Sie Ihre Internetverbindung. Lumora versucht es von selbst weiter.",
                                                "Erneut versuchen")},
        {QStringLiteral("en"), withTexts(names("English", "English"),
                                         {{"Clear cache", "Clear cache"},
                                          {kAsk, kAsk},
                                          {kClose, kClose},
                                          {"Clear", "Clear"},
                                          {"Cancel", "Cancel"},
                                          {"Quit", "Quit"},
                                          {"Show", "Show Lumora"},
                                          {"About", "About"},
                                          {"OK", "OK"},
                                          {kMicrophone, kMicrophone},
                                          {kNotSaved, kNotSaved},
                                          {kNotScheduled, kNotScheduled},
                                          {"Saving %1", "Saving %1"},
                                          {"%1 of %2 written", "%1 of %2 written"},
                                          {"%1 written", "%1 written"},
                                          {kSignInFailed, kSignInFailed},
                                          {kLinkRefused, kLinkRefused},
                                          {kNoSpace, kNoSpace},
                                          {kNoAccess, kNoAccess},
                                          {kNameTooLong, kNameTooLong},
                                          {kFolderGone, kFolderGone},
                                          {kUnreachable, kUnreachable},
                                          {kKeepTrying, kKeepTrying},
                                          {"Retry", "Retry"}})},
        {QStringLiteral("es"), withUnreachable(names("Español", "Spanish"),
                                                "No se puede conectar con el servicio de Lumora.",
                                                "Compruebe su conexión a Internet. Lumora seguirá intentándolo por sí solo.",
                                                "Reintentar")},
        {QStringLiteral("fr"), withUnreachable(names("Français", "French"), "Le service Lumora est injoignable.",
                                                "Vérifiez votre connexion Internet. Lumora continuera d’essayer de lui-même.",
                                                "Réessayer")},
        {QStringLiteral("it"), withUnreachable(names("Italiano", "Italian"), "Il servizio Lumora non è raggiungibile.",
                                                "Controlla la connessione a Internet. Lumora continuerà a riprovare da solo.",
                                                "Riprova")},
        {QStringLiteral("ja"), withTexts(names("日本語", "Japanese"),
                                         {{"Clear cache", "キャッシュをクリア"},
                                          {kAsk, "キャッシュをクリアしますか？"},
                                          {kClose, "アプリケーションが終了し、手動で再起動が必要です。"},
                                          {"Clear", "クリア"},
                                          {"Cancel", "キャンセル"},
                                          {"Quit", "終了"},
                                          {"Show", "Lumoraを表示"},
                                          {"About", "情報"},
                                          {"OK", "OK"},
                                          {kNotSaved, "ファイルを保存できませんでした。"},
                                          {kNotScheduled, "キャッシュのクリアを予約できませんでした。"},
                                          {"Saving %1", "%1 を保存しています"},
                                          {"%1 of %2 written", "%2 中 %1 を書き込みました"},
                                          {"%1 written", "%1 を書き込みました"},
                                          {kSignInFailed, "サインインに失敗しました。もう一度お試しください。"},
                                          {kLinkRefused, "このリンクは Lumora で開けません。"},
                                          {kNoSpace, "ディスクの空き容量が足りません。"},
                                          {kNoAccess, "フォルダー %1 にはファイルを保存できません。"},
                                          {kNameTooLong, "ファイル名が長すぎます。短い名前を選んでください。"},
                                          {kFolderGone, "フォルダー %1 が存在しません。"},
                                          {kUnreachable, "Lumora のサービスに接続できません。"},
                                          {kKeepTrying, "インターネット接続を確認してください。Lumora は自動的に再試行を続けます。"},
                                          {"Retry", "再試行"}})},
        {QStringLiteral("ko"), withUnreachable(names("한국어", "Korean"), "Lumora 서비스에 연결할 수 없습니다.",
                                                "인터넷 연결을 확인하세요. Lumora가 자동으로 계속 다시 시도합니다.",
                                                "다시 시도")},
        {QStringLiteral("pt"), withUnreachable(names("Português", "Portuguese"), "O serviço Lumora não está acessível.",
                                                "Verifique a sua conexão com a Internet. O Lumora continuará tentando sozinho.",
                                                "Tentar novamente")},
        {QStringLiteral("zh_Hans"), withTexts(names("简体中文", "Simplified Chinese"),
                                              {{"Clear cache", "清除缓存"},
                                               {kAsk, "您确定要清除缓存吗？"},
                                               {kClose, "应用程序将关闭，需要手动重新启动。"},
                                               {"Clear", "清除"},
                                               {"Cancel", "取消"},
                                               {"Quit", "退出"},
                                               {"Show", "显示"},
                                               {"About", "关于"},
                                               {"OK", "确定"},
                                               {kMicrophone, "您需要允许麦克风权限才能使用此功能。"},
                                               {kNotSaved, "无法保存文件。"},
                                               {kNotScheduled, "无法安排清除缓存。"},
                                               {"Saving %1", "正在保存 %1"},
                                               {"%1 of %2 written", "已写入 %1，共 %2"},
                                               {"%1 written", "已写入 %1"},
                                               {kSignInFailed, "登录失败，请重试。"},
                                               {kLinkRefused, "无法在 Lumora 中打开此链接。"},
                                               {kNoSpace, "磁盘空间不足。"},
                                               {kNoAccess, "无法在文件夹 %1 中保存文件。"},
                                               {kNameTooLong, "文件名太长，请选择较短的名称。"},
                                               {kFolderGone, "文件夹 %1 不存在。"},
                                               {kUnreachable, "无法连接到 Lumora 服务。"},
                                               {kKeepTrying, "请检查您的网络连接。Lumora 会自动继续重试。"},
                                               {"Retry", "重试"}})},
        {QStringLiteral("zh_Hant"), withUnreachable(names("繁體中文", "Traditional Chinese"), "無法連線到 Lumora 服務。",
                                                     "請檢查您的網路連線。Lumora 會自動繼續重試。", "重試")},
    })));
    // The table is constant and lives until the program ends, so pointers and references into it
    // stay valid; _lookup relies on that.
    return t;
}

const std::vector<I18NLocaleInfo>& I18N::supportedLocales() {
    // Derived from the table on first use, so a locale added there is supported without a second
    // list to maintain.
    static const std::vector<I18NLocaleInfo> list = [] {
        std::vector<I18NLocaleInfo> out;
        // Reads the names by position, not by key, which is why nothing may be put in front of
        // them in a row.
        for (const auto& [key, entries] : table())
            out.push_back({key, entries[0].second, entries[1].second});
        return out;
    }();
    return list;
}

const std::vector<std::pair<QString, QString>>& I18N::windowsIniLanguageMap() {
    static const std::vector<std::pair<QString, QString>> map = [] {
        // The codes cover more languages than the table does. "Danish" gives "da", which
        // parseLocale then turns into English because no Danish row exists. Two names may share a
        // code, as both Portuguese entries do.
        const std::pair<const char*, const char*> rows[] = {
            {"English", "en"},          {"French", "fr"},     {"German", "de"},
            {"Italian", "it"},          {"Spanish", "es"},    {"PortugueseBrazil", "pt"},
            {"Portuguese", "pt"},       {"Japanese", "ja"},   {"Danish", "da"},
            {"ChineseSimplified", "zh"}, {"ChineseTraditional", "tw"}, {"Czech", "cs"},
            {"Finnish", "fi"},          {"Greek", "el"},      {"Hungarian", "hu"},
            {"Norwegian", "no"},        {"Polish", "pl"},     {"Swedish", "sv"},
            {"Turkish", "tr"},          {"Slovenian", "sl"},  {"Dutch", "nl"},
            {"Korean", "ko"},           {"Arabic", "ar"},
        };
        std::vector<std::pair<QString, QString>> out;
        // Latin-1 is enough here because every name and code is plain ASCII.
        for (const auto& [name, code] : rows)
            out.emplace_back(QString::fromLatin1(name), QString::fromLatin1(code));
        return out;
    }();
    return map;
}

// Compares the whole name with its case: "French" gives "fr", while "french" gives nothing. An
// unknown name is reported as no value, so the caller can tell it from a language that maps to
// English.
std::optional<QString> I18N::languageCodeForName(const QString& name) {
    for (const auto& [n, code] : windowsIniLanguageMap())
        if (n == name) return code;
    return std::nullopt;
}

// Accepts names with either separator and always returns a locale the table has. For example
// "pt-BR" becomes "pt_BR", then "pt", which is supported; "da_DK" becomes "da", which is not, so
// the result is English.
I18NLocale I18N::parseLocale(const QString& input) {
    QString text = input;
    text.replace(u'-', u'_');
    // Must come after the separators are unified, so that "zh-CN" is caught as well. Chinese is
    // told apart by script in the table, so a bare language or a region has to be turned into one.
    if (text == u"zh" || text == u"zh_CN") text = QStringLiteral("zh_Hans");
    // A name with the script anywhere in it is cut to the two parts the table uses, so
    // "zh-Hant-HK" gives "zh_Hant".
    if (text.contains(QStringLiteral("Hant")) || text == u"zh_TW") text = QStringLiteral("zh_Hant");
    // Other languages have one row each, so the region is dropped. Chinese keeps its second part,
    // without which the two scripts could not be told apart.
    if (!text.startsWith(QStringLiteral("zh"))) text = text.section(u'_', 0, 0);

    const QStringList parts = text.split(u'_');
    I18NLocale locale{QStringLiteral("en"), {}};
    // Parts after the second are ignored: "zh_Hans_CN" gives "zh" and "Hans". An empty input keeps
    // the English value set above.
    if (!text.isEmpty()) locale = parts.size() == 1 ? I18NLocale{parts[0], {}} : I18NLocale{parts[0], parts[1]};

    // The comparison is exact, so the case of the input matters.
    for (const auto& info : supportedLocales())
        if (info.key == locale.text()) return locale;
    return {QStringLiteral("en"), {}};
}

QString I18N::systemLocaleName() {
    // A replacement, when one is set, takes the place of the system's own name, which is then not
    // asked for.
    if (const QString* replacement = Replaceable<QString, I18N>::replacement()) return *replacement;
    return SystemLocale::name();
}

I18NLocale I18N::getCurrentLocale() {
    // Parsed again because setCurrentLocale stores what it is given unchecked; the caller
    // therefore gets a supported locale either way. With nothing set, the system's locale decides,
    // but it is not stored as the current one.
    if (_current) return parseLocale(_current->text());
    return parseLocale(systemLocaleName());
}

// The language alone, so both Chinese locales give "zh".
QString I18N::getCurrentLanguageCode() { return canonicalLanguage(getCurrentLocale().language); }

// An unsupported code does not leave the old locale in place: it selects English.
void I18N::updateLocale(const QString& code) { _current = parseLocale(code); }

// Storing no value returns the program to its first state: getCurrentLocale follows the system and
// tr returns keys.
void I18N::setCurrentLocale(std::optional<I18NLocale> locale) { _current = std::move(locale); }

// Read by tr alone, after both searches in the current locale have failed.
void I18N::setFallbackLocale(std::optional<I18NLocale> locale) { _fallback = std::move(locale); }

// Returns a pointer into the static table, so no text is copied and the pointer stays good; null
// means that the locale or the key is absent. The search is linear in both.
const QString* I18N::_lookup(const QString& localeKey, const QString& key) {
    for (const auto& [k, entries] : table()) {
        if (k != localeKey) continue;
        for (const auto& [textKey, value] : entries)
            if (textKey == key) return &value;
        // Locale keys are unique in the table, so once the right row has been searched the others
        // need no look.
        return nullptr;
    }
    return nullptr;
}

// Searches from the most exact match to the loosest, and counts an empty text as missing at each
// step. In Japanese, "Retry" misses under "ja_null" and is found under "ja". In German, "Cancel"
// has no text, so it goes on to the fallback and, when that is German too, comes back as the key.
QString I18N::tr(const QString& key) {
    // Without a current locale even the fallback is not used.
    if (!_current) return key;
    const QString language = canonicalLanguage(_current->language);

    if (const QString* v = _lookup(language + u'_' + secondOrNull(*_current), key))
        if (!v->isEmpty()) return *v;

    // By language alone: the later locale of a language stands for it.
    QString byLanguage;
    // There is no break, so the last matching row wins. It also compares only the part before the
    // underscore: "zh" matches both zh_Hans and zh_Hant.
    for (const auto& [k, entries] : table())
        if (k.section(u'_', 0, 0) == language) byLanguage = k;
    if (!byLanguage.isEmpty())
        if (const QString* v = _lookup(byLanguage, key))
            if (!v->isEmpty()) return *v;

    // The fallback is tried with its second part and then by bare language. English misses as
    // "en_null" and matches as "en"; zh_Hant already matches in the first form. Unlike above, no
    // other locale of the same language stands in.
    if (_fallback) {
        const QString f = canonicalLanguage(_fallback->language);
        if (const QString* v = _lookup(f + u'_' + secondOrNull(*_fallback), key))
            if (!v->isEmpty()) return *v;
        if (const QString* v = _lookup(f, key))
            if (!v->isEmpty()) return *v;
    }
    // The key is the last resort, and since keys are mostly English sentences the user still gets
    // something readable. It also means that a missing translation raises no error.
    return key;
}
