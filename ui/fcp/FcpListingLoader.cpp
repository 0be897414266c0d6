#include "ui/fcp/FcpListingLoader.h"

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/db/RowStream.h"
#include "platform/db/ServerBusy.h"
#include "platform/db/ServerCollation.h"
#include "ui/fcp/FcpListing.h"

#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

constexpr int kUfCount = 27;
// Descriptions of columns up to this many characters are compared in memory.
constexpr int kLongestPaddedText = 1000;

// Thrown where the rows cannot be settled in memory exactly as the server settles them.
struct HandToServer {
    QString why;
};
const QString kTwoPercentages =
    QStringLiteral("two percentages of one UF for NCM texts the collation takes as one");
const QString kOneNcm = QStringLiteral("NCM texts of one code that the collation takes as one");

// The products of the listing: the same condition as the server's statement.
const QString kProductsSql =
    QStringLiteral("SELECT codigoproduto, descricao, ncm FROM produto"
                   " WHERE codigoproduto IS NOT NULL AND codigoproduto <> '' AND ncm <> ''");

// Each UF's flag through the same scalar subquery as the server's statement: a second UF row with
// the same Sigla fails it with 1242.
QString flagsSql() {
    QStringList columns;
    for (const QString& uf : siglasUFOrder())
        columns.append(
            QStringLiteral("(SELECT UF_Aderiu_FCP FROM UF WHERE Sigla = '%1') AS %1_Aderiu_FCP").arg(uf));
    return QStringLiteral("SELECT ") + columns.join(QStringLiteral(", "));
}

// The percentages of the UFs whose flag is exactly "S", each with the position of its UF among
// the grid's 27; the server matches Sigla with the literal codes and with fcpuf.uf in its own
// collation. The position is worked out once a UF row, in a derived table kept apart from the
// join by its (never reached) limit: worked out for every joined row it cost a third of the read.
QString valuesSql() {
    QStringList cases;
    const QStringList& siglas = siglasUFOrder();
    for (int i = 0; i < siglas.size(); ++i)
        cases.append(QStringLiteral("WHEN Sigla = '%1' THEN %2").arg(siglas[i]).arg(i));
    return QStringLiteral("SELECT u.i, fcpuf.ncm, fcpuf.fcp FROM (SELECT Sigla, CASE ") + cases.join(u' ') +
           QStringLiteral(" END AS i FROM UF WHERE UF_Aderiu_FCP = BINARY 'S' LIMIT 18446744073709551615) u"
                          " JOIN fcpuf ON u.Sigla = fcpuf.uf");
}

// The server's statement would fail opening the query on a column of another kind (its error
// names the field): let it, rather than reading the column as something else.
std::function<void(const std::vector<RowStream::Column>&)> expect(std::vector<RowStream::Kind> kinds) {
    return [kinds](const std::vector<RowStream::Column>& columns) {
        for (size_t c = 0; c < columns.size() && c < kinds.size(); ++c)
            if (kinds[c] == RowStream::Kind::Number ? !columns[c].numeric : !columns[c].text)
                throw HandToServer{QStringLiteral("a column of another type: ") + columns[c].name};
    };
}

// The finaliser of SplitMix64: every input bit reaches every output bit, so that open addressing
// spreads keys whose differences lie in a few bits (a small whole number stored as a double has
// zeros in its low 33 bits; texts of digits differ in the low bits of a few bytes).
uint64_t mix64(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

bool isDigits(const char* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] < '0' || p[i] > '9')
            return false;
    return true;
}

// Ids of short texts, by open addressing over their bytes: the two reads look up every row's NCM.
class TextIds {
public:
    TextIds() : m_slots(1u << 12, 0) {}
    // The id of this text and whether it is new.
    std::pair<uint32_t, bool> find(const char* p, size_t n) {
        if (2 * (m_texts.size() + 1) > m_slots.size())
            grow();
        const uint64_t h = hash(p, n);
        size_t slot = 0;
        if (const uint32_t known = probe(p, n, h, slot); known != kNone)
            return {known, false};
        const uint64_t tag = h >> 32;
        const uint32_t id = uint32_t(m_texts.size());
        m_slots[slot] = (tag << 32) | (id + 1);
        m_texts.emplace_back(p, n);
        m_hashes.push_back(h);
        return {id, true};
    }
    static constexpr uint32_t kNone = ~0u;
    // The id of this text, or kNone, without giving it one.
    uint32_t idOf(const char* p, size_t n) const {
        size_t slot = 0;
        return probe(p, n, hash(p, n), slot);
    }
    const std::string& text(uint32_t id) const { return m_texts[id]; }
    size_t size() const { return m_texts.size(); }

private:
    static uint64_t hash(const char* p, size_t n) {
        uint64_t h = 0xcbf29ce484222325ull ^ n;
        for (size_t i = 0; i < n; ++i)
            h = (h ^ uint8_t(p[i])) * 0x100000001b3ull;
        return mix64(h);
    }
    // The id of the text, or kNone with `slot` at the empty slot where it would go.
    uint32_t probe(const char* p, size_t n, uint64_t h, size_t& slot) const {
        const uint64_t tag = h >> 32;
        for (slot = size_t(h) & (m_slots.size() - 1); m_slots[slot] != 0;
             slot = (slot + 1) & (m_slots.size() - 1)) {
            // A slot holds the text's id + 1 and, above it, the high half of its hash.
            if ((m_slots[slot] >> 32) != tag)
                continue;
            const uint32_t id = uint32_t(m_slots[slot]) - 1;
            if (m_texts[id].size() == n && std::memcmp(m_texts[id].data(), p, n) == 0)
                return id;
        }
        return kNone;
    }
    void grow() {
        std::vector<uint64_t> wider(m_slots.size() * 2, 0);
        for (uint32_t id = 0; id < m_texts.size(); ++id) {
            size_t slot = size_t(m_hashes[id]) & (wider.size() - 1);
            while (wider[slot] != 0)
                slot = (slot + 1) & (wider.size() - 1);
            wider[slot] = ((m_hashes[id] >> 32) << 32) | (id + 1);
        }
        m_slots.swap(wider);
    }
    std::vector<uint64_t> m_slots; // 0 is empty
    std::vector<std::string> m_texts;
    std::vector<uint64_t> m_hashes;
};

// NCM texts and the keys they are matched by. A text of digits alone (after its trailing blanks,
// where the collation pads) is its own key in every collation; any other text is "hard": its key
// is the server's weight string, asked for once the reads are done.
class NcmKeys {
public:
    explicit NcmKeys(bool pads) : m_pads(pads) {}

    // The id of this text (bytes as read), and of its key.
    uint32_t text(const char* p, size_t n) {
        const auto [id, added] = m_texts.find(p, n);
        if (!added)
            return id;
        const size_t end = significantLength(p, n);
        std::string key;
        if (!isDigits(p, end))
            key += '\x01';
        key.append(p, end);
        m_keyOfText.push_back(m_keys.find(key.data(), key.size()).first);
        return id;
    }
    uint32_t keyOf(uint32_t textId) const { return m_keyOfText[textId]; }
    size_t textCount() const { return m_texts.size(); }
    // A text's bytes as read.
    const std::string& textOf(uint32_t textId) const { return m_texts.text(textId); }
    // The length of a text without the trailing blanks that its collation pads with.
    size_t significantLength(const char* p, size_t n) const {
        if (m_pads)
            while (n > 0 && p[n - 1] == ' ')
                --n;
        return n;
    }
    // The key that these digits are, or TextIds::kNone where no text seen here has it.
    uint32_t keyOfDigits(const char* p, size_t n) const { return m_keys.idOf(p, n); }
    size_t keyCount() const { return m_keys.size(); }
    // A key as first made: the digits, or \x01 and the text of a hard one.
    const std::string& key(uint32_t keyId) const { return m_keys.text(keyId); }
    static bool isHard(const std::string& key) { return !key.empty() && key[0] == '\x01'; }
    // A hard key's final form that is the server's weight, not digits.
    static bool isDecodedWeight(const std::string& key) { return !key.empty() && key[0] == '\x02'; }

private:
    bool m_pads;
    TextIds m_texts;
    std::vector<uint32_t> m_keyOfText;
    TextIds m_keys;
};

// Which key a hard NCM text really has: the server's weight string, or the digits that have the
// same weight string (a collation may ignore some characters, or take other digits for these).
// Asked for in two rounds: the products' texts, then those of the percentages kept for them.
class HardKeys {
public:
    HardKeys(Connection& connection, const ServerCollation& collation)
        : m_connection(connection), m_collation(collation) {}

    // Asks the server for the keys of these texts; returns the ones that turned out to be digits.
    std::vector<std::string> add(const std::vector<std::string>& texts) {
        std::vector<std::string> digits;
        if (texts.empty())
            return digits;
        std::vector<std::string> ask = texts;
        const bool first = !m_asked;
        if (first) {
            for (char d = '0'; d <= '9'; ++d)
                ask.emplace_back(1, d);
            ask.emplace_back("0123456789");
        }
        const std::vector<std::string> w = m_collation.weights(m_connection, ask, false);
        const size_t n = texts.size();
        if (first) {
            m_asked = true;
            // Digits decode only where each has a weight of one length and a text's weight is
            // theirs one after the other; otherwise hard keys are only ever equal to hard keys.
            size_t length = w[n].size();
            std::string all;
            for (int d = 0; d < 10; ++d) {
                if (w[n + size_t(d)].size() != length || length == 0)
                    length = 0;
                all += w[n + size_t(d)];
            }
            if (length > 0 && all == w[n + 10])
                for (int d = 0; d < 10; ++d)
                    m_digitOfWeight.emplace(w[n + size_t(d)], char('0' + d));
            else
                length = 0;
            m_length = length;
        }
        for (size_t i = 0; i < n; ++i) {
            std::string key = decode(w[i], m_length);
            if (!NcmKeys::isDecodedWeight(key))
                digits.push_back(key);
            m_keys.emplace(std::string(1, '\x01') + texts[i], std::move(key));
        }
        return digits;
    }
    const std::string& operator()(const std::string& key) const {
        auto it = m_keys.find(key);
        return it == m_keys.end() ? key : it->second;
    }
    bool empty() const { return m_keys.empty(); }

private:
    std::string decode(const std::string& weight, size_t length) const {
        if (length > 0 && weight.size() % length == 0) {
            std::string digits;
            for (size_t i = 0; i < weight.size(); i += length) {
                auto it = m_digitOfWeight.find(weight.substr(i, length));
                if (it == m_digitOfWeight.end())
                    return std::string(1, '\x02') + weight;
                digits += it->second;
            }
            return digits;
        }
        return std::string(1, '\x02') + weight;
    }
    Connection& m_connection;
    const ServerCollation& m_collation;
    bool m_asked = false;
    size_t m_length = 0;
    std::unordered_map<std::string, char> m_digitOfWeight;
    std::unordered_map<std::string, std::string> m_keys;
};

struct GroupOfProducts {
    double code;
    uint32_t text; // the NCM text of its first product
    uint32_t key;
    bool descriptionNull;
    bool contested;       // more than one description: the server's collation picks the smallest
    uint32_t description; // where its smallest description known so far starts in the pool
    uint32_t descriptionLength;
};

// Open addressing from (code, NCM key) to a group. A slot keeps the high half of the pair's hash
// beside the group's number, so that a probe reads the group itself (a random place in a vector
// the size of the listing) only when the hashes agree.
class GroupIndex {
public:
    GroupIndex() : m_slots(1u << 16, 0) {}
    // Room for this many groups without growing.
    void reserve(size_t groups) {
        size_t size = m_slots.size();
        while (size < 2 * (groups + 1))
            size *= 2;
        if (m_count == 0 && size > m_slots.size())
            m_slots.assign(size, 0);
    }
    // The group of this pair (whose hash() is h), or the `fresh` one when there is none yet.
    uint32_t find(const std::vector<GroupOfProducts>& groups, double code, uint32_t key, uint64_t h,
                  uint32_t fresh) {
        if (2 * (m_count + 1) > m_slots.size())
            grow(groups);
        size_t slot = 0;
        if (const uint32_t g = probe(groups, code, key, h, slot); g != kNone)
            return g;
        m_slots[slot] = (h & kTagMask) | (uint64_t(fresh) + 1);
        ++m_count;
        return fresh;
    }
    // Whether this pair has a group.
    bool contains(const std::vector<GroupOfProducts>& groups, double code, uint32_t key) const {
        size_t slot = 0;
        return probe(groups, code, key, hash(code, key), slot) != kNone;
    }

    static uint64_t hash(double code, uint32_t key) {
        uint64_t bits;
        std::memcpy(&bits, &code, sizeof bits);
        return mix64(mix64(bits) ^ key);
    }
    // Asks memory for the slot where a pair of this hash starts its probe.
    void prefetch(uint64_t h) const {
#if defined(__GNUC__)
        __builtin_prefetch(&m_slots[size_t(h) & (m_slots.size() - 1)]);
#else
        (void)h;
#endif
    }

private:
    static constexpr uint32_t kNone = ~0u;
    static constexpr uint64_t kTagMask = ~uint64_t(0) << 32;
    uint32_t probe(const std::vector<GroupOfProducts>& groups, double code, uint32_t key, uint64_t h,
                   size_t& slot) const {
        const uint64_t tag = h & kTagMask;
        for (slot = size_t(h) & (m_slots.size() - 1); m_slots[slot] != 0;
             slot = (slot + 1) & (m_slots.size() - 1)) {
            if ((m_slots[slot] & kTagMask) != tag)
                continue;
            const uint32_t g = uint32_t(m_slots[slot]) - 1;
            if (groups[g].key == key && groups[g].code == code)
                return g;
        }
        return kNone;
    }
    void grow(const std::vector<GroupOfProducts>& groups) {
        std::vector<uint64_t> old(m_slots.size() * 2, 0);
        old.swap(m_slots);
        for (uint64_t entry : old)
            if (entry != 0) {
                const GroupOfProducts& g = groups[uint32_t(entry) - 1];
                size_t slot = size_t(hash(g.code, g.key)) & (m_slots.size() - 1);
                while (m_slots[slot] != 0)
                    slot = (slot + 1) & (m_slots.size() - 1);
                m_slots[slot] = entry;
            }
    }
    std::vector<uint64_t> m_slots; // the hash's high half and the group + 1; 0 is empty
    size_t m_count = 0;
};

// The groups of products by code and NCM, in the order their first product came.
struct Products {
    explicit Products(bool pads) : ncms(pads) {}
    NcmKeys ncms;
    using Group = GroupOfProducts;
    std::vector<Group> groups;
    GroupIndex index;
    // The groups' descriptions, kept here until the rows are written all at once: a row of the
    // record store written as it comes costs a push on each of its 57 columns.
    std::string descriptionPool;
    std::string_view description(const Group& g) const {
        return std::string_view(descriptionPool).substr(g.description, g.descriptionLength);
    }
    void setDescription(Group& g, const char* p, size_t n) {
        g.description = uint32_t(descriptionPool.size());
        g.descriptionLength = uint32_t(n);
        g.descriptionNull = false;
        descriptionPool.append(p, n);
    }
    // Groups with more than one distinct description: every distinct one, the first included.
    std::unordered_map<uint32_t, std::vector<std::string>> contested;
};

// The adhered UFs' percentages by NCM key, and the flags.
struct Values {
    explicit Values(bool pads) : ncms(pads) {}
    NcmKeys ncms;
    std::vector<double> fcp;    // kUfCount a key; NaN where none
    std::vector<uint32_t> seen; // a bit per UF: a row of fcpuf was read for it
    std::optional<std::string> flags[kUfCount];
    std::optional<DbError> flagsError;
};

} // namespace

struct FcpListingLoader::FieldIndexes {
    int code, description, ncm;
    int value[kUfCount], flag[kUfCount];
};

namespace {

FcpListingLoader::FieldIndexes fieldIndexes(const Query& query) {
    FcpListingLoader::FieldIndexes f;
    f.code = query.fieldByName(QStringLiteral("codigoproduto"))->index();
    f.description = query.fieldByName(QStringLiteral("descricao"))->index();
    f.ncm = query.fieldByName(QStringLiteral("ncm"))->index();
    const QStringList& siglas = siglasUFOrder();
    for (int i = 0; i < kUfCount; ++i) {
        f.value[i] = query.fieldByName(u'_' + siglas[i])->index();
        f.flag[i] = query.fieldByName(siglas[i] + QStringLiteral("_Aderiu_FCP"))->index();
    }
    return f;
}

void readProducts(Connection& connection, Products& products) {
    GroupIndex& index = products.index;
    RowStream stream(connection, kProductsSql,
                     {RowStream::Kind::Number, RowStream::Kind::Text, RowStream::Kind::Text});
    std::vector<uint32_t> textOf;
    std::vector<uint64_t> hashOf;
    auto one = [&](const RowStream::Cell* c, uint32_t text, uint64_t hash) {
        const uint32_t key = products.ncms.keyOf(text);
        const uint32_t fresh = uint32_t(products.groups.size());
        const uint32_t g = index.find(products.groups, c[0].number, key, hash, fresh);
        if (g == fresh) {
            if (products.descriptionPool.size() + c[1].length > 0xFFFFFFF0u)
                throw DbError(QStringLiteral("Out of memory"));
            products.groups.push_back({c[0].number, text, key, true, false, 0, 0});
            if (!c[1].null)
                products.setDescription(products.groups.back(), c[1].text, c[1].length);
            return;
        }
        Products::Group& group = products.groups[g];
        if (group.text != text)
            throw HandToServer{kOneNcm};
        if (c[1].null)
            return; // the smallest description passes over nulls
        const std::string_view description(c[1].text, c[1].length);
        if (group.descriptionNull) {
            products.setDescription(group, c[1].text, c[1].length);
            return;
        }
        const std::string_view first = products.description(group);
        if (first == description)
            return;
        std::vector<std::string>& candidates = products.contested[g];
        if (candidates.empty()) {
            candidates.emplace_back(first);
            group.contested = true;
        }
        for (const std::string& known : candidates)
            if (known == description)
                return;
        candidates.emplace_back(description);
    };
    stream.runInBatches(
        {},
        [&](const RowStream::Cell* c, size_t rows) {
            // The index's places of a whole batch are asked of memory first, then used: one at a
            // time, each row would wait for its own (the index is the size of the listing).
            textOf.resize(rows);
            hashOf.resize(rows);
            for (size_t r = 0; r < rows; ++r) {
                const RowStream::Cell* row = c + 3 * r;
                textOf[r] = products.ncms.text(row[2].text, row[2].length);
                hashOf[r] = GroupIndex::hash(row[0].number, products.ncms.keyOf(textOf[r]));
                index.prefetch(hashOf[r]);
            }
            for (size_t r = 0; r < rows; ++r)
                one(c + 3 * r, textOf[r], hashOf[r]);
        },
        [](const std::vector<RowStream::Column>& columns) {
            expect({RowStream::Kind::Number, RowStream::Kind::Text, RowStream::Kind::Text})(columns);
            if (!columns[0].exactAsDouble)
                throw HandToServer{
                    QStringLiteral("a product code whose type does not read exactly as a number")};
        });
}

// Reads the flags and the adhered UFs' percentages; with `wanted`, only the rows whose NCM text it
// keeps are held (a large fcpuf is mostly NCMs that no product has).
void readValues(Connection& connection, Values& values,
                const std::function<bool(const char*, size_t)>& wanted = {}) {
    try {
        const std::vector<RowStream::Kind> kinds(kUfCount, RowStream::Kind::Text);
        RowStream flags(connection, flagsSql(), kinds);
        flags.run(
            {},
            [&](const RowStream::Cell* c) {
                for (int i = 0; i < kUfCount; ++i)
                    if (!c[i].null)
                        values.flags[i] = std::string(c[i].text, c[i].length);
            },
            expect(kinds));
    } catch (const DbError& e) {
        // A repeated Sigla fails the listing only when it has rows, as on the server.
        if (e.code() != 1242)
            throw;
        values.flagsError = e;
    }
    const std::vector<RowStream::Kind> kinds{RowStream::Kind::Number, RowStream::Kind::Text,
                                             RowStream::Kind::Number};
    RowStream stream(connection, valuesSql(), kinds);
    auto one = [&](const RowStream::Cell* c) {
        if (c[0].null)
            return;
        if (wanted && !wanted(c[1].text, c[1].length))
            return;
        const int uf = int(c[0].number);
        const uint32_t key = values.ncms.keyOf(values.ncms.text(c[1].text, c[1].length));
        if (values.seen.size() <= key) {
            values.seen.resize(key + 1, 0);
            values.fcp.resize(size_t(key + 1) * kUfCount, std::nan(""));
        }
        if (values.seen[key] & (1u << uf))
            throw HandToServer{kTwoPercentages};
        values.seen[key] |= 1u << uf;
        if (!c[2].null)
            values.fcp[size_t(key) * kUfCount + size_t(uf)] = c[2].number;
    };
    stream.runInBatches(
        {},
        [&](const RowStream::Cell* c, size_t rows) {
            for (size_t r = 0; r < rows; ++r)
                one(c + 3 * r);
        },
        expect(kinds));
}

// The smallest of each contested group's descriptions, in the column's collation, by group.
std::vector<std::pair<uint32_t, std::string>>
settleDescriptions(Connection& connection, const ServerCollation& collation, const Products& products) {
    std::vector<std::pair<uint32_t, std::string>> smallest;
    if (products.contested.empty())
        return smallest;
    // Weights padded to a long text's full length would each be the size of a page.
    if (collation.padsWithBlanks() && collation.maxLength() > kLongestPaddedText)
        throw HandToServer{QStringLiteral("descriptions of a column too long to compare padded")};
    std::unordered_map<std::string, size_t> ids;
    std::vector<std::string> texts;
    for (const auto& [g, candidates] : products.contested)
        for (const std::string& t : candidates)
            if (ids.emplace(t, texts.size()).second)
                texts.push_back(t);
    const std::vector<std::string> weights = collation.weights(connection, texts, true);
    for (const auto& [g, candidates] : products.contested) {
        size_t best = ids.at(candidates[0]);
        bool tie = false;
        for (size_t i = 1; i < candidates.size(); ++i) {
            const size_t id = ids.at(candidates[i]);
            const int order = weights[id].compare(weights[best]);
            if (order < 0) {
                best = id;
                tie = false;
            } else if (order == 0) {
                tie = true;
            }
        }
        if (tie)
            throw HandToServer{
                QStringLiteral("two smallest descriptions of one code and NCM that the collation ties")};
        smallest.emplace_back(g, texts[best]);
    }
    return smallest;
}

// The code, NCM and description of every group's row, in the groups' order; a row's NCM text
// shares the bytes of the first row with that text. A contested description is left to be written
// once the server has settled it.
void writeGroups(const Products& products, const FcpListingLoader::FieldIndexes& f, RecordWriter& rows) {
    rows.appendRows(int(products.groups.size()));
    std::vector<int> rowOfText(products.ncms.textCount(), -1);
    for (size_t r = 0; r < products.groups.size(); ++r) {
        const Products::Group& g = products.groups[r];
        rows.setFloat(int(r), f.code, g.code);
        int& first = rowOfText[g.text];
        if (first < 0) {
            const std::string& ncmText = products.ncms.textOf(g.text);
            rows.setText(int(r), f.ncm, ncmText.data(), ncmText.size());
            first = int(r);
        } else {
            rows.setSameText(int(r), f.ncm, first);
        }
        if (!g.descriptionNull && !g.contested)
            rows.setText(int(r), f.description, products.descriptionPool.data() + g.description,
                         g.descriptionLength);
    }
}

// The server's estimate of the rows of produto (its statistics, not a count), at most a bound
// that keeps a wild estimate from reserving much memory; 0 when it has none.
size_t estimatedProducts(Connection& connection) {
    constexpr double kMost = 1 << 24;
    size_t rows = 0;
    RowStream info(connection,
                   QStringLiteral("SELECT TABLE_ROWS FROM information_schema.TABLES"
                                  " WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'produto'"),
                   {RowStream::Kind::Number});
    info.run({}, [&](const RowStream::Cell* c) {
        if (!c[0].null && c[0].number > 0)
            rows = size_t(std::min(c[0].number, kMost));
    });
    return rows;
}

bool sameSettings(const ConnectionSettings& a, const ConnectionSettings& b) {
    return a.server == b.server && a.port == b.port && a.database == b.database && a.user == b.user &&
           a.password == b.password;
}

} // namespace

FcpListingLoader::FcpListingLoader(Connection* connection, bool twoConnections)
    : m_connection(connection), m_twoConnections(twoConnections) {}

FcpListingLoader::~FcpListingLoader() = default;

void FcpListingLoader::open(Query& query) {
    m_handedToServer.clear();
    if (!m_keyOfRow.empty())
        m_lastRows = m_keyOfRow.size();
    m_rowsOfKey.clear();
    m_keyOfRow.clear();
    m_firstRowOfKey.clear();
    query.close();
    if (!m_connection)
        throw DbError(QStringLiteral("No connection"));
    // The whole listing is one wait for the user, held here on the calling thread: the reads on
    // the helper thread count for nothing by themselves.
    ServerBusy busy;
    try {
        m_connection->ensureOpen();
        const std::optional<ServerCollation> ncm =
            ServerCollation::ofColumn(*m_connection, QStringLiteral("produto"), QStringLiteral("ncm"));
        const std::optional<ServerCollation> fcpufNcm =
            ServerCollation::ofColumn(*m_connection, QStringLiteral("fcpuf"), QStringLiteral("ncm"));
        const std::optional<ServerCollation> description =
            ServerCollation::ofColumn(*m_connection, QStringLiteral("produto"), QStringLiteral("descricao"));
        if (!ncm || !fcpufNcm || !description || ncm->name() != fcpufNcm->name())
            throw HandToServer{QStringLiteral("NCM columns of other types or of two collations")};
        const FieldIndexes f = fieldIndexes(query);
        // Room for the rows is made at once, so that nothing is moved again as it grows: as many
        // as the last listing read here had, or the server's estimate of the products' rows where
        // that is more (the first listing, a database grown or another one since).
        m_lastRows = std::max(m_lastRows, estimatedProducts(*m_connection));

        if (m_twoConnections) {
            if (!m_second || !sameSettings(m_second->settings(), m_connection->settings())) {
                m_second = std::make_unique<Connection>();
                m_second->setSettings(m_connection->settings());
            }
            m_second->ensureOpen();
        }

        query.load([&](RecordWriter& rows) {
            // Everything but the waiting runs off this thread, so that the window keeps painting.
            auto work = std::async(std::launch::async, [&] { build(*ncm, *description, f, rows); });
            using namespace std::chrono_literals;
            bool abandoned = false;
            while (work.wait_for(5ms) != std::future_status::ready) {
                // Given up by the user: the reads fail at once, as on a lost connection.
                if (!abandoned && !ServerBusy::keepWaiting()) {
                    abandoned = true;
                    abandonReads();
                }
                if (waiting) {
                    const ServerBusy::HandlingEvents handling;
                    waiting();
                }
            }
            work.get();
        });
    } catch (const HandToServer& h) {
        m_handedToServer = h.why;
        m_keyOfRow.clear();
        m_rowsOfKey.clear();
        m_firstRowOfKey.clear();
        query.close();
        query.setSql(fcpListingSql(true));
        query.clearParams();
        query.open();
    }
}

void FcpListingLoader::abandonReads() {
    m_connection->abandon();
    if (m_second)
        m_second->abandon();
}

void FcpListingLoader::build(const ServerCollation& ncm, const ServerCollation& description,
                             const FieldIndexes& f, RecordWriter& rows) {
    Products products(ncm.padsWithBlanks());
    // The listing read last is the best guess of this one's size: room made at once is not copied
    // again as it grows.
    products.groups.reserve(m_lastRows);
    products.index.reserve(m_lastRows);
    products.descriptionPool.reserve(m_lastDescriptionBytes);
    Values values(ncm.padsWithBlanks());
    HardKeys hardKeys(*m_connection, ncm);
    // The products' rows are written on a thread of their own while the server answers for the
    // rest (declared after what it reads, so that an error waits for it before those go).
    std::future<void> written;
    auto writeProducts = [&] {
        if (!products.groups.empty())
            written = std::async(std::launch::async, [&] { writeGroups(products, f, rows); });
    };
    // Hard NCM texts of the products get the server's keys; the digits some of them turn out to be.
    auto weighProducts = [&] {
        std::vector<std::string> hard;
        for (uint32_t k = 0; k < products.ncms.keyCount(); ++k)
            if (NcmKeys::isHard(products.ncms.key(k)))
                hard.push_back(products.ncms.key(k).substr(1));
        const std::vector<std::string> digits = hardKeys.add(hard);
        return std::unordered_set<std::string>(digits.begin(), digits.end());
    };
    std::unordered_set<std::string> hardDigits;
    if (m_twoConnections) {
        auto b = std::async(std::launch::async, [&] { readValues(*m_second, values); });
        try {
            readProducts(*m_connection, products);
        } catch (...) {
            b.wait();
            throw;
        }
        b.get();
        writeProducts();
        if (!products.groups.empty())
            hardDigits = weighProducts();
    } else {
        readProducts(*m_connection, products);
        writeProducts();
        if (!products.groups.empty())
            hardDigits = weighProducts();
        // A percentage of digits is kept only for digits that some product's NCM is; any other
        // text is kept, since only the server's weight tells which products it belongs to.
        readValues(*m_connection, values, [&](const char* p, size_t n) {
            const size_t end = values.ncms.significantLength(p, n);
            if (!isDigits(p, end) || products.ncms.keyOfDigits(p, end) != TextIds::kNone)
                return true;
            return !hardDigits.empty() && hardDigits.count(std::string(p, end)) > 0;
        });
    }

    if (products.groups.empty())
        return;
    if (values.flagsError)
        throw *values.flagsError;

    // The keys as the server tells NCMs apart: a key of digits is its own; a hard key that turns
    // out to be the digits of another key takes that key's number, and hard keys equal among
    // themselves the first one's. Only hard keys are looked up by their text.
    const size_t productKeys = products.ncms.keyCount();
    std::vector<uint32_t> sameKey(productKeys);
    std::vector<const std::string*> finalOf(productKeys);
    std::vector<uint32_t> hardProductKeys;
    std::unordered_map<std::string, uint32_t> firstHardKey;
    for (uint32_t k = 0; k < productKeys; ++k) {
        const std::string& key = products.ncms.key(k);
        sameKey[k] = k;
        finalOf[k] = &key;
        if (!NcmKeys::isHard(key))
            continue;
        hardProductKeys.push_back(k);
        const std::string& final = hardKeys(key);
        finalOf[k] = &final;
        const uint32_t digits = NcmKeys::isDecodedWeight(final)
                                    ? TextIds::kNone
                                    : products.ncms.keyOfDigits(final.data(), final.size());
        sameKey[k] = digits != TextIds::kNone ? digits : firstHardKey.emplace(final, k).first->second;
    }

    // Two groups of one code whose keys turn out equal are one group for the server: only a group
    // of a hard key can meet another so, as a group of digits the index would have found.
    if (!hardProductKeys.empty()) {
        std::vector<std::pair<double, uint32_t>> pairs;
        for (const Products::Group& g : products.groups) {
            if (!NcmKeys::isHard(products.ncms.key(g.key)))
                continue;
            const uint32_t same = sameKey[g.key];
            if (same != g.key && !NcmKeys::isHard(products.ncms.key(same)) &&
                products.index.contains(products.groups, g.code, same))
                throw HandToServer{kOneNcm};
            pairs.emplace_back(g.code, same);
        }
        std::sort(pairs.begin(), pairs.end());
        if (std::adjacent_find(pairs.begin(), pairs.end()) != pairs.end())
            throw HandToServer{kOneNcm};
    }

    // Hard NCM texts of the percentages kept get the server's keys too.
    {
        std::vector<std::string> hard;
        for (uint32_t k = 0; k < values.ncms.keyCount(); ++k)
            if (NcmKeys::isHard(values.ncms.key(k)))
                hard.push_back(values.ncms.key(k).substr(1));
        hardKeys.add(hard);
    }

    // NCM texts that the collation takes as one share their percentages, each UF's from one row:
    // a hard key's go to the key of its digits, or to the first hard key equal to it.
    std::unordered_map<std::string, uint32_t> hardValueOf;
    for (uint32_t k = 0; k < values.ncms.keyCount() && k < values.seen.size(); ++k) {
        const std::string& key = values.ncms.key(k);
        if (!values.seen[k] || !NcmKeys::isHard(key))
            continue;
        const std::string& final = hardKeys(key);
        uint32_t into = NcmKeys::isDecodedWeight(final) ? TextIds::kNone
                                                        : values.ncms.keyOfDigits(final.data(), final.size());
        if (into == TextIds::kNone || into >= values.seen.size() || !values.seen[into]) {
            auto [it, added] = hardValueOf.emplace(final, k);
            if (added)
                continue;
            into = it->second;
        }
        if (values.seen[into] & values.seen[k])
            throw HandToServer{kTwoPercentages};
        values.seen[into] |= values.seen[k];
        for (int i = 0; i < kUfCount; ++i)
            if (!std::isnan(values.fcp[size_t(k) * kUfCount + size_t(i)]))
                values.fcp[size_t(into) * kUfCount + size_t(i)] =
                    values.fcp[size_t(k) * kUfCount + size_t(i)];
    }
    // Each product key's percentages.
    std::vector<int64_t> valuesOfKey(productKeys, -1);
    for (uint32_t k = 0; k < productKeys; ++k) {
        const std::string& final = *finalOf[k];
        if (!NcmKeys::isDecodedWeight(final)) {
            const uint32_t v = values.ncms.keyOfDigits(final.data(), final.size());
            if (v != TextIds::kNone && v < values.seen.size() && values.seen[v]) {
                valuesOfKey[k] = v;
                continue;
            }
        }
        if (hardValueOf.empty())
            continue;
        auto it = hardValueOf.find(final);
        if (it != hardValueOf.end())
            valuesOfKey[k] = it->second;
    }

    // The percentages go into the rows the other thread has made, while the server weighs the
    // contested descriptions; the two write different columns.
    std::future<void> valuesWritten = std::async(std::launch::async, [&] {
        written.get();
        for (size_t r = 0; r < products.groups.size(); ++r) {
            const int64_t k = valuesOfKey[products.groups[r].key];
            if (k < 0)
                continue;
            const double* fcp = &values.fcp[size_t(k) * kUfCount];
            for (int i = 0; i < kUfCount; ++i)
                if (!std::isnan(fcp[i]))
                    rows.setFloat(int(r), f.value[i], fcp[i]);
        }
    });
    const std::vector<std::pair<uint32_t, std::string>> smallest =
        settleDescriptions(*m_connection, description, products);

    // The rows of each NCM, for the window's save to show the new percentage in all of them.
    const size_t keys = products.ncms.keyCount();
    m_keyOfRow.resize(products.groups.size());
    m_firstRowOfKey.assign(keys + 1, 0);
    for (size_t r = 0; r < products.groups.size(); ++r) {
        m_keyOfRow[r] = sameKey[products.groups[r].key];
        ++m_firstRowOfKey[m_keyOfRow[r] + 1];
    }
    for (size_t k = 0; k < keys; ++k)
        m_firstRowOfKey[k + 1] += m_firstRowOfKey[k];
    m_rowsOfKey.resize(products.groups.size());
    std::vector<uint32_t> next(m_firstRowOfKey.begin(), m_firstRowOfKey.end() - 1);
    for (size_t r = 0; r < products.groups.size(); ++r)
        m_rowsOfKey[next[m_keyOfRow[r]]++] = uint32_t(r);

    valuesWritten.get();
    for (const auto& [g, text] : smallest)
        rows.setText(int(g), f.description, text.data(), text.size());
    m_lastDescriptionBytes = products.descriptionPool.size();
    std::string().swap(products.descriptionPool);
    for (int i = 0; i < kUfCount; ++i)
        if (values.flags[i])
            rows.setTextInAllRows(f.flag[i], values.flags[i]->data(), values.flags[i]->size());
}

std::vector<int> FcpListingLoader::rowsWithTheNcmOf(int row) const {
    std::vector<int> out;
    if (row < 0 || size_t(row) >= m_keyOfRow.size())
        return out;
    const uint32_t key = m_keyOfRow[size_t(row)];
    for (uint32_t i = m_firstRowOfKey[key]; i < m_firstRowOfKey[key + 1]; ++i)
        out.push_back(int(m_rowsOfKey[i]));
    return out;
}
