-- The four tables of a deployment, as the back office holds them. The program creates none of
-- them: this file is loaded into a database chosen by whoever sets one up (scripts/demo, the
-- tests). Each statement ends with a semicolon at the end of a line.

-- Products of the catalogue. Several rows may share a code and an NCM (stores that
-- registered the same item), and the code may be missing: no key on them, only the indexes that
-- the listing filters and groups by. The invisible row number is the primary key a replicated
-- server (Galera with wsrep_mode=REQUIRED_PRIMARY_KEY) asks for; `SELECT *` and an INSERT
-- without a column list do not see it.
CREATE TABLE produto (
  produto_linha BIGINT UNSIGNED NOT NULL AUTO_INCREMENT INVISIBLE,
  codigoproduto DOUBLE NULL,
  descricao VARCHAR(100) NULL,
  ncm VARCHAR(15) NULL,
  PRIMARY KEY (produto_linha),
  KEY idx_produto_codigo_ncm (codigoproduto, ncm),
  KEY idx_produto_ncm (ncm),
  KEY idx_produto_descricao (descricao)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- One row per UF and its adhesion to FCP ("S" adhered, "N" not). Sigla is not unique on
-- purpose: the adhesion dialog adds rows that hold only a flag until they are filled in.
CREATE TABLE UF (
  ID INT NOT NULL AUTO_INCREMENT,
  Sigla CHAR(2) NULL,
  NOMEST VARCHAR(25) NULL,
  UF_Aderiu_FCP CHAR(1) NULL,
  PRIMARY KEY (ID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- The FCP percentage of an NCM in a UF, at most one per pair: the save replaces the row of its
-- key. A double keeps every value the program reads and writes exactly as typed.
CREATE TABLE fcpuf (
  uf CHAR(2) NOT NULL,
  ncm VARCHAR(15) NOT NULL,
  fcp DOUBLE NULL,
  PRIMARY KEY (uf, ncm)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- The configuration of the company: the program reads the name of the first row. An invisible
-- row number is its primary key, as for produto; rows still come in the order they were added.
CREATE TABLE Configuracao (
  Configuracao_linha BIGINT UNSIGNED NOT NULL AUTO_INCREMENT INVISIBLE,
  Controle INT NOT NULL,
  Nome VARCHAR(50) NULL,
  PRIMARY KEY (Configuracao_linha)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;
