#pragma once
// The host's client of the account API: exchanges an outside sign-in's state
// for the user's token and records, and holds the current API token.

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

#include "account/user_model.h"

class PassportService {
public:
    using Query = std::vector<std::pair<QString, QString>>;

    // None when the answer carries no user; throws on an HTTP or decoding failure.
    static QCoro::Task<std::optional<UserBasicModel>> getUserInfoByThirdPartyLoginState(QString state);
    static QCoro::Task<std::optional<UserBusinessModel>> getUserInfoByApiToken(UserBasicModel user);

    // The signed-in user's token as the page or the API gave it (maybe quoted).
    static inline QString userApiToken;
    // The second comma-separated field of the token; 0 when there is none.
    static qint64 userId();
    // "product_id" and "language", fixed at first use.
    static const Query& defaultQuery();
};
