/*
 * Reads and writes a user's data source choices as one config entry per fixed key, with the key
 * table setting the order that loading and saving share.
 */
#include "marketdata_ui/data_market/DataSourceKeys.h"

#include "app/UserConfig.h"

const std::vector<DataSourceKey>& DataSourceKeys()
{
    static const std::vector<DataSourceKey> keys = {
        {"trade.vol", "波动率曲面", "交易"},   {"trade.q", "股票指数分红预测", "交易"},
        {"trade.r", "无风险利率", "交易"},     {"risk.vol", "波动率曲面", "风控"},
        {"risk.q", "股票指数分红预测", "风控"}, {"risk.r", "无风险利率", "风控"},
        {"settle.vol", "波动率曲面", "清算"},  {"settle.q", "股票指数分红预测", "清算"},
        {"settle.r", "无风险利率", "清算"},    {"env.default", "缺省定价环境", "加载成交等"},
    };
    return keys;
}

std::vector<QString> LoadDataSourceChoices(const QString& user)
{
    std::vector<QString> values;
    for (const DataSourceKey& k : DataSourceKeys())
        values.push_back(GetUserConfig(user, QString::fromLatin1(k.key)));
    return values;
}

bool SaveDataSourceChoices(const QString& user, const std::vector<QString>& values)
{
    bool ok = true;
    const std::vector<DataSourceKey>& keys = DataSourceKeys();
    // Values pair with keys by position: a shorter list leaves the remaining keys unwritten. The
    // write stands left of && so that it still runs after an earlier one has failed.
    for (size_t i = 0; i < keys.size() && i < values.size(); ++i)
        ok = SetUserConfig(user, QString::fromLatin1(keys[i].key), values[i]) && ok;
    return ok;
}
