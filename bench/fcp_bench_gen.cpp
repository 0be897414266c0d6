// Writes the SQL of a benchmark deployment to standard output: N products over N/10 NCMs, the 27
// UFs with 19 adhered, fcpuf rows for about 80 % of the (UF, NCM) pairs and the configuration row.
// Load it after sql/schema.sql:
//
//     fcp_bench_gen 100000 | mariadb --default-character-set=utf8mb4 DB
//
// The output depends on N only: the generator has its own fixed-seed random numbers (the standard
// library's distributions differ between implementations), so every machine loads the same rows.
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

bool adhered(const char* sigla) {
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

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s N   (N products, N/10 NCMs)\n", argv[0]);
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
    {
        Inserter uf("INSERT INTO UF (Sigla, NOMEST, UF_Aderiu_FCP) VALUES", 100);
        for (const Uf& u : kUfs)
            uf.add(std::string("('") + u.sigla + "', '" + u.nome + "', '" + (adhered(u.sigla) ? "S" : "N") +
                   "')");
    }

    // Distinct 8-digit NCMs: i * 7919 mod 9e7 is one-to-one for i < 9e7, as 7919 is prime to 9e7.
    std::vector<std::string> ncms(ncmCount);
    for (std::uint32_t i = 0; i < ncmCount; ++i)
        ncms[i] = std::to_string(10000000ull + (std::uint64_t(i) * 7919ull + 1234567ull) % 90000000ull);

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
