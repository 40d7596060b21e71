/*
 * Adds the find bar's and page menu's translations to a locale table that is passed in and
 * returned. Two key lists give the English texts, and two maps give each locale's translations in
 * the same order, so a key and its text are paired by position alone. I18N::table applies this as
 * the last step of building its table.
 */
#include "i18n/browser_texts.h"

#include <array>
#include <iterator>
#include <map>

namespace {
// The position in this list ties a key to its translation: the third entry of each row below must
// translate "Previous". Inserting or moving a key means changing every row in the same way.
const char* const kFindKeys[] = {"Find in page", "%1 of %2", "Previous", "Next", "Close find bar",
                                 "Open link in browser", "Print..."};
const char* const kMenuKeys[] = {"Undo",       "Redo", "Cut", "Copy", "Paste", "Paste as plain text", "Select all",
                                 "Copy link address", "Copy image"};

using FindTexts = std::array<const char*, std::size(kFindKeys)>;
using MenuTexts = std::array<const char*, std::size(kMenuKeys)>;

// English has no row: I18N::tr returns the key itself when it finds no text, and the keys are
// English. The markers %1 and %2 stand for the same values in each language, so a translation may
// place them where its grammar wants but must keep both.
const std::map<QString, FindTexts>& findTexts() {
    // The array's size comes from the key list. A row with too many texts does not compile, but a
    // short one does: its last places become null pointers and then empty strings, which I18N::tr
    // treats as missing.
    static const std::map<QString, FindTexts> texts{
        {QStringLiteral("de"), {"Auf der Seite suchen", "%1 von %2", "Vorheriges", "Nächstes", "Suchleiste schließen",
                                "Link im Browser öffnen", "Drucken..."}},
        {QStringLiteral("es"), {"Buscar en la página", "%1 de %2", "Anterior", "Siguiente",
                                "Cerrar barra de búsqueda", "Abrir enlace en el navegador", "Imprimir..."}},
        {QStringLiteral("fr"), {"Rechercher dans la page", "%1 sur %2", "Précédent", "Suivant",
                                "Fermer la barre de recherche", "Ouvrir le lien dans le navigateur", "Imprimer..."}},
        {QStringLiteral("it"), {"Trova nella pagina", "%1 di %2", "Precedente", "Successivo",
                                "Chiudi la barra di ricerca", "Apri link nel browser", "Stampa..."}},
        {QStringLiteral("ja"), {"ページ内を検索", "%1 / %2", "前へ", "次へ", "検索バーを閉じる",
                                "ブラウザでリンクを開く", "印刷..."}},
        {QStringLiteral("ko"), {"페이지에서 찾기", "%1/%2", "이전", "다음", "찾기 표시줄 닫기",
                                "브라우저에서 링크 열기", "인쇄..."}},
        {QStringLiteral("pt"), {"Localizar na página", "%1 de %2", "Anterior", "Próximo",
                                "Fechar a barra de localização", "Abrir link no navegador", "Imprimir..."}},
        {QStringLiteral("zh_Hans"), {"在页面中查找", "第 %1 个，共 %2 个", "上一个", "下一个", "关闭查找栏",
                                     "在浏览器中打开链接", "打印..."}},
        {QStringLiteral("zh_Hant"), {"在網頁中尋找", "第 %1 項，共 %2 項", "上一個", "下一個", "關閉尋找列",
                                     "在瀏覽器中開啟連結", "列印..."}},
    };
    return texts;
}

// The locales Qt's translations of the engine's menu leave out (Qt 6.4
// ships them for German and Simplified Chinese; its Spanish and Korean files
// are of an older menu).
const std::map<QString, MenuTexts>& menuTexts() {
    static const std::map<QString, MenuTexts> texts{
        {QStringLiteral("es"), {"Deshacer", "Rehacer", "Cortar", "Copiar", "Pegar", "Pegar como texto sin formato",
                                "Seleccionar todo", "Copiar dirección del enlace", "Copiar imagen"}},
        {QStringLiteral("fr"), {"Annuler", "Rétablir", "Couper", "Copier", "Coller", "Coller en tant que texte brut",
                                "Tout sélectionner", "Copier l’adresse du lien", "Copier l’image"}},
        {QStringLiteral("it"), {"Annulla", "Ripeti", "Taglia", "Copia", "Incolla", "Incolla come testo normale",
                                "Seleziona tutto", "Copia indirizzo link", "Copia immagine"}},
        {QStringLiteral("ja"), {"元に戻す", "やり直し", "切り取り", "コピー", "貼り付け",
                                "書式なしテキストとして貼り付け", "すべて選択", "リンクのアドレスをコピー",
                                "画像をコピー"}},
        {QStringLiteral("ko"), {"실행취소", "다시 실행", "잘라내기", "복사", "붙여넣기", "일반 텍스트로 붙여넣기",
                                "모두 선택", "링크 주소 복사", "이미지 복사"}},
        {QStringLiteral("pt"), {"Desfazer", "Refazer", "Recortar", "Copiar", "Colar", "Colar como texto simples",
                                "Selecionar tudo", "Copiar endereço do link", "Copiar imagem"}},
        {QStringLiteral("zh_Hant"), {"復原", "重做", "剪下", "複製", "貼上", "以純文字格式貼上", "全選",
                                     "複製連結網址", "複製圖片"}},
    };
    return texts;
}

template <typename Texts, std::size_t N>
void add(std::vector<std::pair<QString, QString>>& entries, const char* const (&keys)[N], const Texts& texts) {
    // N is deduced from the key array, and the text array has the same length by its type, so one
    // index serves both. The source is UTF-8, hence fromUtf8 for the translations.
    for (std::size_t i = 0; i < N; ++i) entries.emplace_back(QString::fromUtf8(keys[i]), QString::fromUtf8(texts[i]));
}
}  // namespace

// New entries go to the end of each locale, which leaves the two locale names at the front where
// supportedLocales reads them by position.
I18N::Table withBrowserTexts(I18N::Table table) {
    for (auto& [locale, entries] : table) {
        // A locale without a row is left as it was. German thus gains the 7 find texts only,
        // Spanish gains 7 and 9, and English none.
        if (const auto found = findTexts().find(locale); found != findTexts().end()) add(entries, kFindKeys, found->second);
        if (const auto found = menuTexts().find(locale); found != menuTexts().end()) add(entries, kMenuKeys, found->second);
    }
    return table;
}
