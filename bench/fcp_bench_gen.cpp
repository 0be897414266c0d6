// Writes the SQL of a benchmark deployment to standard output: N products over N/10 NCMs, the 27
// UFs with 19 adhered, fcpuf rows for about 80 % of the (UF, NCM) pairs and the configuration row.
// Load it after sql/schema.sql:
//
//     fcp_bench_gen 100000 [uniform|retail|retail-fcpuf] | mariadb --default-character-set=utf8mb4 DB
//
// "retail" has the traits of a retail deployment instead: NCMs heavily skewed (the top 1 % carry
// about a fifth of the products), about 7 % of them written with dots ("2203.00.00"), 0.2 % of
// the products with an empty NCM, 13 UFs adhered, and fcpuf rows for about 30 % of the NCMs.
// "retail-fcpuf" is the same deployment after a large import: fcpuf filled up to 1 000 000 rows
// for the first adhered UF with NCMs that no product has.
//
// The output depends on N only: the generator has its own fixed-seed random numbers (the standard
// library's distributions differ between implementations), so every machine loads the same rows.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// SplitMix64: small, fast and the same everywhere.
class Random {
public:
    explicit Random(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 <= result < n
    std::uint32_t below(std::uint32_t n) { return std::uint32_t(next() % n); }
    bool chance(unsigned percent) { return below(100) < percent; }

private:
    std::uint64_t m_state;
};

struct Uf {
    const char* sigla;
    const char* nome;
};

// In the order of the UF table of a deployment (alphabetical by name, as the back office keyed
// them in), not in the grid's order.
const Uf kUfs[27] = {{"AC", "Acre"},
                     {"AL", "Alagoas"},
                     {"AP", "Amapá"},
                     {"AM", "Amazonas"},
                     {"BA", "Bahia"},
                     {"CE", "Ceará"},
                     {"DF", "Distrito Federal"},
                     {"ES", "Espírito Santo"},
                     {"GO", "Goiás"},
                     {"MA", "Maranhão"},
                     {"MT", "Mato Grosso"},
                     {"MS", "Mato Grosso do Sul"},
                     {"MG", "Minas Gerais"},
                     {"PA", "Pará"},
                     {"PB", "Paraíba"},
                     {"PR", "Paraná"},
                     {"PE", "Pernambuco"},
                     {"PI", "Piauí"},
                     {"RJ", "Rio de Janeiro"},
                     {"RN", "Rio Grande do Norte"},
                     {"RS", "Rio Grande do Sul"},
                     {"RO", "Rondônia"},
                     {"RR", "Roraima"},
                     {"SC", "Santa Catarina"},
                     {"SP", "São Paulo"},
                     {"SE", "Sergipe"},
                     {"TO", "Tocantins"}};

// The 8 UFs that have not adhered; the other 19 have.
const char* const kNotAdhered[8] = {"AP", "DF", "ES", "PR", "SC", "SP", "RR", "SE"};
// In the retail shape, 14 have not: 13 have.
const char* const kNotAdheredRetail[14] = {"AP", "DF", "ES", "PR", "SC", "SP", "RR",
                                           "SE", "MG", "GO", "MS", "RS", "AM", "PA"};

const char* const kNouns[] = {"CANETA",
                              "LÁPIS",
                              "CADERNO",
                              "BORRACHA",
                              "ESTOJO",
                              "MOCHILA",
                              "TESOURA",
                              "RÉGUA",
                              "APONTADOR",
                              "MARCA-TEXTO",
                              "GRAMPEADOR",
                              "PASTA",
                              "ENVELOPE",
                              "CALCULADORA",
                              "AGENDA",
                              "FICHÁRIO",
                              "SABONETE",
                              "XAMPU",
                              "CONDICIONADOR",
                              "ESCOVA DENTAL",
                              "CREME DENTAL",
                              "DESODORANTE",
                              "ALGODÃO",
                              "CAFÉ",
                              "AÇÚCAR",
                              "FEIJÃO",
                              "ARROZ",
                              "MACARRÃO",
                              "ÓLEO DE SOJA",
                              "FARINHA DE MANDIOCA",
                              "SABÃO EM PÓ",
                              "DETERGENTE",
                              "ÁGUA SANITÁRIA",
                              "ESPONJA",
                              "PANO DE CHÃO",
                              "LÂMPADA",
                              "PILHA",
                              "EXTENSÃO ELÉTRICA",
                              "TOMADA",
                              "CHUVEIRO",
                              "TORNEIRA",
                              "PARAFUSO",
                              "MARTELO",
                              "CHAVE DE FENDA",
                              "PANELA",
                              "FRIGIDEIRA",
                              "COPO",
                              "XÍCARA",
                              "PRATO",
                              "TALHER",
                              "GARRAFA TÉRMICA",
                              "TOALHA",
                              "LENÇOL",
                              "TRAVESSEIRO",
                              "COBERTOR",
                              "CAMISETA",
                              "MEIA",
                              "BONÉ",
                              "CHINELO"};
const char* const kQualities[] = {
    "AZUL",         "VERMELHO",   "PRETO",   "BRANCO",      "VERDE",    "AMARELO",      "ROSA",
    "LILÁS",        "ECONÔMICO",  "PREMIUM", "INFANTIL",    "ESCOLAR",  "PROFISSIONAL", "DOMÉSTICO",
    "ANTIADERENTE", "INOXIDÁVEL", "ALGODÃO", "POLIÉSTER",   "PLÁSTICO", "ALUMÍNIO",     "SEM PERFUME",
    "ERVA-DOCE",    "MAÇÃ VERDE", "LIMÃO",   "TRADICIONAL", "ORGÂNICO"};
const char* const kSizes[] = {"P",    "M",     "G",     "GG",    "100G",  "200G", "500G", "1KG",
                              "5KG",  "250ML", "500ML", "1L",    "2L",    "5L",   "12UN", "24UN",
                              "C/3",  "C/6",   "C/12",  "0,7MM", "1,0MM", "Nº 2", "Nº 4", "30CM",
                              "1,5M", "220V",  "127V",  "60W",   "9W LED"};
const char* const kBrands[] = {"SÃO JOSÉ", "ESTRELA DO SUL", "CONFIANÇA", "PRIMAVERA", "BOA VISTA",
                               "IPÊ",      "CORAÇÃO",        "UNIÃO",     "JANGADA",   "AÇAÍ",
                               "PAJEÚ",    "TRÊS MARIAS"};
const char* const kPercentages[] = {"2.0000", "1.0000", "2.0000", "1.0000",
                                    "2.0000", "0.5000", "1.5000", "1.1250"};

template <typename T, size_t n> constexpr size_t count(const T (&)[n]) {
    return n;
}

bool adhered(const char* sigla, bool retail) {
    if (retail) {
        for (const char* s : kNotAdheredRetail)
            if (std::string(s) == sigla)
                return false;
        return true;
    }
    for (const char* s : kNotAdhered)
        if (std::string(s) == sigla)
            return false;
    return true;
}

// Multi-row INSERTs of a bounded size: fast to load, well under any max_allowed_packet.
class Inserter {
public:
    Inserter(const char* head, size_t rowsPerStatement) : m_head(head), m_rows(rowsPerStatement) {}
    ~Inserter() { flush(); }
    void add(const std::string& values) {
        m_buffer += m_pending == 0 ? m_head : ",";
        m_buffer += '\n';
        m_buffer += values;
        if (++m_pending == m_rows)
            flush();
    }
    void flush() {
        if (m_pending == 0)
            return;
        m_buffer += ";\n";
        std::fwrite(m_buffer.data(), 1, m_buffer.size(), stdout);
        m_buffer.clear();
        m_pending = 0;
    }

private:
    std::string m_head;
    size_t m_rows;
    size_t m_pending = 0;
    std::string m_buffer;
};

// The i-th distinct 8-digit NCM: i * 7919 mod 9e7 is one-to-one for i < 9e7, as 7919 is prime to 9e7.
std::string ncmNumber(std::uint64_t i) {
    return std::to_string(10000000ull + (i * 7919ull + 1234567ull) % 90000000ull);
}

void writeUfs(bool retail) {
    Inserter uf("INSERT INTO UF (Sigla, NOMEST, UF_Aderiu_FCP) VALUES", 100);
    for (const Uf& u : kUfs)
        uf.add(std::string("('") + u.sigla + "', '" + u.nome + "', '" +
               (adhered(u.sigla, retail) ? "S" : "N") + "')");
}

std::string description(Random& random) {
    // One draw a statement: the order in which the operands of + are evaluated is unspecified,
    // and the rows must not depend on the compiler.
    const char* noun = kNouns[random.below(count(kNouns))];
    const char* quality = kQualities[random.below(count(kQualities))];
    const char* size = kSizes[random.below(count(kSizes))];
    const char* brand = kBrands[random.below(count(kBrands))];
    return std::string(noun) + " " + quality + " " + size + " " + brand;
}

// The retail shape (see the top of the file).
void writeRetail(long n, bool bigFcpuf) {
    const std::uint32_t ncmCount = std::uint32_t(std::max(1L, n / 10));
    const std::uint32_t top = std::max<std::uint32_t>(1, ncmCount / 100);
    Random random(20240117u);
    writeUfs(true);
    std::vector<std::string> ncms(ncmCount);
    for (std::uint32_t i = 0; i < ncmCount; ++i) {
        ncms[i] = ncmNumber(i);
        // Dotted the way the fiscal tables print them, on about 7 % of the NCMs.
        if (i % 100 < 7)
            ncms[i].insert(6, 1, '.').insert(4, 1, '.');
    }
    {
        Inserter produto("INSERT INTO produto (codigoproduto, descricao, ncm) VALUES", 1000);
        std::vector<std::uint32_t> ncmOf;
        ncmOf.reserve(size_t(n));
        long code = 0;
        for (long i = 0; i < n; ++i) {
            std::uint32_t ncm;
            long shown;
            const unsigned roll = random.below(1000);
            if (i > 100 && roll < 20) {
                const long earlier = long(random.below(std::uint32_t(code))) + 1;
                shown = earlier;
                ncm = ncmOf[size_t(earlier - 1)];
            } else if (i > 100 && roll < 30) {
                shown = long(random.below(std::uint32_t(code))) + 1;
                ncm = random.below(ncmCount);
            } else {
                shown = ++code;
                // The first N/10 codes cover every NCM once; then a fifth of the products go to
                // the top 1 % of the NCMs.
                if (code <= long(ncmCount))
                    ncm = std::uint32_t(code - 1);
                else if (random.chance(20))
                    ncm = random.below(top);
                else
                    ncm = random.below(ncmCount);
                ncmOf.push_back(ncm);
            }
            const bool empty = i > 100 && roll >= 30 && roll < 32;
            std::string row = "(";
            row.append(std::to_string(shown)).append(", '").append(description(random)).append("', '");
            row.append(empty ? std::string() : ncms[ncm]).append("')");
            produto.add(row);
        }
    }
    long fcpufRows = 0;
    {
        // About 30 % of the NCMs hold percentages, each in about 60 % of the UFs.
        Inserter fcpuf("INSERT INTO fcpuf (uf, ncm, fcp) VALUES", 2000);
        for (std::uint32_t i = 0; i < ncmCount; ++i) {
            if (!random.chance(30))
                continue;
            for (const Uf& u : kUfs)
                if (random.chance(60)) {
                    const char* fcp = kPercentages[random.below(count(kPercentages))];
                    fcpuf.add(std::string("('") + u.sigla + "', '" + ncms[i] + "', " + fcp + ")");
                    ++fcpufRows;
                }
        }
        // An import of a state's whole table, for NCMs that the catalogue does not have.
        if (bigFcpuf)
            for (std::uint64_t i = ncmCount; fcpufRows < 1000000; ++i, ++fcpufRows) {
                std::string row = "('AC', '";
                row.append(ncmNumber(i))
                    .append("', ")
                    .append(kPercentages[random.below(count(kPercentages))]);
                fcpuf.add(row.append(")"));
            }
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::string shape = argc == 3 ? argv[2] : "uniform";
    if (argc < 2 || argc > 3 || (shape != "uniform" && shape != "retail" && shape != "retail-fcpuf")) {
        std::fprintf(stderr, "usage: %s N [uniform|retail|retail-fcpuf]   (N products, N/10 NCMs)\n",
                     argv[0]);
        return 2;
    }
    const long n = std::strtol(argv[1], nullptr, 10);
    if ((n != 0 && n < 10) || n > 10000000) {
        std::fprintf(stderr, "N must be 0 or lie between 10 and 10000000\n");
        return 2;
    }
    const std::uint32_t ncmCount = std::uint32_t(n / 10);
    Random random(20180628u);

    std::printf("SET autocommit = 0, unique_checks = 0;\n");
    std::printf(
        "INSERT INTO Configuracao (Controle, Nome) VALUES (1, 'Comércio de Utilidades São José Ltda.');\n");
    if (shape != "uniform") {
        writeRetail(n, shape == "retail-fcpuf");
        std::printf("COMMIT;\n");
        return 0;
    }
    writeUfs(false);

    std::vector<std::string> ncms(ncmCount);
    for (std::uint32_t i = 0; i < ncmCount; ++i)
        ncms[i] = ncmNumber(i);

    {
        // Every product code once, on an NCM of its own draw. About 2 % are a second registration
        // of an earlier product (same code and NCM, another store's description) and 1 % its
        // code under a second NCM, as the catalogue holds them; the listing groups them.
        Inserter produto("INSERT INTO produto (codigoproduto, descricao, ncm) VALUES", 1000);
        std::vector<std::uint32_t> ncmOf;
        ncmOf.reserve(size_t(n));
        long code = 0;
        for (long i = 0; i < n; ++i) {
            std::uint32_t ncm;
            long shown;
            const unsigned roll = random.below(100);
            if (i > 100 && roll < 2) {
                const long earlier = long(random.below(std::uint32_t(code))) + 1;
                shown = earlier;
                ncm = ncmOf[size_t(earlier - 1)];
            } else if (i > 100 && roll < 3) {
                shown = long(random.below(std::uint32_t(code))) + 1;
                ncm = random.below(ncmCount);
            } else {
                shown = ++code;
                // The first N/10 codes cover every NCM once; the rest draw freely.
                ncm = code <= long(ncmCount) ? std::uint32_t(code - 1) : random.below(ncmCount);
                ncmOf.push_back(ncm);
            }
            // One draw a statement: the order in which the operands of + are evaluated is unspecified,
            // and the rows must not depend on the compiler.
            const char* noun = kNouns[random.below(count(kNouns))];
            const char* quality = kQualities[random.below(count(kQualities))];
            const char* size = kSizes[random.below(count(kSizes))];
            const char* brand = kBrands[random.below(count(kBrands))];
            std::string row = "(";
            row.append(std::to_string(shown)).append(", '").append(noun).append(" ").append(quality);
            row.append(" ").append(size).append(" ").append(brand).append("', '").append(ncms[ncm]).append(
                "')");
            produto.add(row);
        }
    }

    {
        // About 80 % of every UF's NCMs hold a percentage, adhered or not: a UF that leaves FCP keeps
        // its rows, and the listing must hide them.
        Inserter fcpuf("INSERT INTO fcpuf (uf, ncm, fcp) VALUES", 2000);
        for (const Uf& u : kUfs)
            for (std::uint32_t i = 0; i < ncmCount; ++i)
                if (random.chance(80)) {
                    const char* fcp = kPercentages[random.below(count(kPercentages))];
                    std::string row = "('";
                    row.append(u.sigla).append("', '").append(ncms[i]).append("', ").append(fcp).append(")");
                    fcpuf.add(row);
                }
    }
    std::printf("COMMIT;\n");
    return 0;
}
