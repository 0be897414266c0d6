#include "ui/fcp/FcpBulkActions.h"

#include "data/WriteOrigin.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSource.h"
#include "platform/db/DbError.h"
#include "platform/db/DelimitedText.h"
#include "platform/db/Field.h"
#include "platform/db/NumberText.h"
#include "platform/db/Query.h"
#include "platform/widgets/DbGridBlock.h"
#include "platform/widgets/DbGridText.h"
#include "platform/widgets/ErrorHandler.h"
#include "platform/widgets/MessageBoxes.h"
#include "platform/widgets/Prompts.h"
#include "platform/widgets/WholeFile.h"
#include "ui/fcp/FcpBulkWrite.h"
#include "ui/fcp/FcpHistoryMenu.h"
#include "ui/fcp/FcpImportPreview.h"
#include "ui/fcp/FcpNcmView.h"
#include "ui/fcp/FcpRules.h"
#include "ui/fcp/FcpTableImport.h"
#include "ui/fcp/ListingPlace.h"
#include "ui/fcp/ProductCount.h"
#include "ui/fcp/UFcpUPProd.h"
#ifdef QUORVANE_XLSX
#include "ui/fcp/XlsxExport.h"
#include "ui/fcp/XlsxReader.h"
#endif

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <numeric>
#include <vector>

namespace {
// A state's table is a few thousand lines; anything far larger was chosen by mistake.
constexpr qint64 kMaxTableBytes = 32 * 1024 * 1024;

// Closes the refusals of a pasted block, and holds true because pasteBlock() checks every cell
// before it calls writeFcp().
const QString kNothingWritten = QStringLiteral("Nada foi gravado.");

// A percentage as the grid holds it for a listing row: none when the cell is empty.
std::optional<double> valueShownAt(const Query& q, int row, int field) {
    if (row < 0 || q.isNullAt(row, field))
        return std::nullopt;
    return q.floatAt(row, field);
}

QString plural(qsizetype n, const QString& one, const QString& many) {
    return groupedCount(n) + u' ' + (n == 1 ? one : many);
}
} // namespace

FcpBulkActions::FcpBulkActions(TfrmFCP_NCM_UF* window)
    : QObject(window), m_w(window), m_grid(window->dbgrdCFP), m_block(new DbGridBlock(window->dbgrdCFP)) {
    setObjectName(QStringLiteral("bulkActions"));
    window->dbgrdCFP->installEventFilter(this);
    window->dbgrdCFP->viewport()->installEventFilter(this);
    // Watched before the grid sees its keys: a paste of a block into the open editor is ours.
    window->dbgrdCFP->editorWidget()->installEventFilter(this);
}

// An empty result means "no UF here", and the callers test for just that. The range check also
// covers a grid without a current column (-1), which must not reach columnAt().
QString FcpBulkActions::ufOfColumn(int logicalColumn) const {
    if (logicalColumn < 0 || logicalColumn >= m_w->dbgrdCFP->columnCountLogical())
        return QString();
    return TfrmFCP_NCM_UF::ufOfField(m_w->dbgrdCFP->columnAt(logicalColumn).fieldName);
}

bool FcpBulkActions::ufAdheredNow(const QString& uf) const {
    // Every row carries the same flag of a UF; an empty listing has none.
    const Query* q = m_w->myqryFCP;
    // The flag is the same in each row, so any row will do; a negative record number is replaced
    // by row 0.
    return !uf.isEmpty() && q->isActive() && !q->isEmpty() && m_w->ufAdhered(uf, qMax(0, q->recNo()));
}

QMenu* FcpBulkActions::buildMenu(int logicalColumn, QWidget* parent, int row) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("mnuGrade"));
    const QString uf = ufOfColumn(logicalColumn);
    const bool adhered = ufAdheredNow(uf);
    auto add = [&](const char* name, const QString& text, bool enabled, std::function<void()> run) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QLatin1String(name));
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, [run] { guarded(run); });
    };
    // A column that is no UF's still shows the entries, greyed, so that the clerk finds them.
    add("actImportar",
        uf.isEmpty() ? QStringLiteral("Importar tabela de FCP…")
                     : QStringLiteral("Importar tabela de FCP de %1…").arg(uf),
        adhered, [this, uf] { importTable(uf); });
    add("actAplicar",
        uf.isEmpty() ? QStringLiteral("Aplicar um percentual a todos os NCMs listados…")
                     : QStringLiteral("Aplicar um percentual a todos os NCMs listados em %1…").arg(uf),
        adhered, [this, uf] { applyToAll(uf); });
    menu->addSeparator();
    const bool rows = m_w->myqryFCP->isActive() && !m_w->myqryFCP->isEmpty();
    add("actCopiar", QStringLiteral("Copiar"), rows, [this] { copy(); });
    add("actExportar", QStringLiteral("Exportar lista…"), m_w->myqryFCP->isActive(),
        [this] { exportList(); });
    // The history of the row's NCM: the listing row shown there (in the NCM view, its NCM's).
    FcpHistoryMenu::addEntries(menu, m_w, uf,
                               m_w->dbgrdCFP->queryRow(row < 0 ? m_w->dbgrdCFP->currentRow() : row));
    // The other view of the same list, with its shortcut shown beside it.
    if (FcpNcmView* view = m_w->ncmView()) {
        menu->addSeparator();
        menu->addAction(view->action());
    }
    return menu;
}

void FcpBulkActions::showMenu(int logicalColumn, const QPoint& globalPos, int row) {
    QMenu* menu = buildMenu(logicalColumn, m_w, row);
    menu->exec(globalPos);
    delete menu;
}

namespace {
// A tab or a line break between cells: what spreadsheets and the grid copy. A single cell copied from
// a spreadsheet ends in a line break too, which makes no second cell.
bool holdsMoreThanOneCell(QString text) {
    while (text.endsWith(u'\n') || text.endsWith(u'\r'))
        text.chop(1);
    return text.contains(u'\t') || text.contains(u'\n') || text.contains(u'\r');
}
} // namespace

bool FcpBulkActions::eventFilter(QObject* watched, QEvent* event) {
    // The grid sees many events while the window goes; only these two are ours, and the window is
    // touched only for them.
    if (event->type() != QEvent::ContextMenu && event->type() != QEvent::KeyPress)
        return false;
    DbGrid* grid = m_grid;
    if (!grid)
        return false;
    if (event->type() == QEvent::ContextMenu) {
        // The right button, or the menu key, which the window system turns into this event: the
        // pointer's column for the one, the cursor's column (and the menu at its cell) for the
        // other.
        auto* e = static_cast<QContextMenuEvent*>(event);
        if (watched == grid->viewport() && e->reason() == QContextMenuEvent::Mouse) {
            const int logical = grid->QTableView::columnAt(e->pos().x());
            showMenu(logical < 0 ? grid->currentLogicalColumn() : logical, e->globalPos(),
                     grid->QTableView::rowAt(e->pos().y()));
        } else {
            const QRect cell =
                grid->visualRect(grid->model()->index(grid->currentRow(), grid->currentLogicalColumn()));
            showMenu(grid->currentLogicalColumn(), grid->viewport()->mapToGlobal(cell.bottomLeft()));
        }
        return true;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers mods =
        key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const bool pasteKey = (key->key() == Qt::Key_V && mods == Qt::ControlModifier) ||
                          (key->key() == Qt::Key_Insert && mods == Qt::ShiftModifier);
    if (watched == grid->editor() && pasteKey) {
        // A click on the current cell opens its editor; a block of cells pasted there would end in
        // one cell as text. With nothing typed in it yet, a block pastes as with the editor closed;
        // a single value goes into the editor as usual.
        const QString text = QGuiApplication::clipboard()->text();
        if (grid->editor()->isModified() || !holdsMoreThanOneCell(text))
            return false;
        guarded([&] {
            grid->closeEditor();
            paste(text);
        });
        return true;
    }
    if (watched != grid || grid->isEditorOpen())
        return false;
    if (key->key() == Qt::Key_C && mods == Qt::ControlModifier)
        guarded([this] { copy(); });
    else if (pasteKey)
        guarded([this] { paste(QGuiApplication::clipboard()->text()); });
    // The key then goes on to the grid, which does with it what it always did.
    return false;
}

DbGridText::CellShown FcpBulkActions::shownAsInTheGrid() const {
    // A UF that has not adhered goes out empty, as the grid shows it; decided once per column.
    const DbGrid* grid = m_w->dbgrdCFP;
    // Held by a shared pointer because the returned function outlives this call and may be copied.
    // The answers are a snapshot indexed by logical column; later changes of adhesion do not reach
    // it.
    auto shownColumn = std::make_shared<std::vector<char>>(size_t(grid->columnCountLogical()), 1);
    for (int c = 0; c < grid->columnCountLogical(); ++c) {
        const QString uf = ufOfColumn(c);
        (*shownColumn)[size_t(c)] = uf.isEmpty() || ufAdheredNow(uf);
    }
    return [shownColumn](int, int logical) { return (*shownColumn)[size_t(logical)] != 0; };
}

void FcpBulkActions::copy() {
    DbGrid* grid = m_w->dbgrdCFP;
    const DbGridText::CellShown shown = shownAsInTheGrid();
    // Without a marked block the range shrinks to the current cell, with the same row and column
    // at both ends. Columns are given by visual position, which is what selectedIndex() holds.
    const QString text = m_block->isActive()
                             ? DbGridText::tabSeparated(*grid, m_block->top(), m_block->bottom(),
                                                        m_block->left(), m_block->right(), shown)
                             : DbGridText::tabSeparated(*grid, grid->currentRow(), grid->currentRow(),
                                                        grid->selectedIndex(), grid->selectedIndex(), shown);
    QGuiApplication::clipboard()->setText(text);
}

void FcpBulkActions::paste(const QString& text) {
    const QList<DelimitedText::Record> records = DelimitedText::split(text, u'\t');
    if (records.isEmpty())
        return;
    // Only one line with one field counts as a single value: "1,5" is entered like typing, but
    // "1,5", a tab and "2" is one line with two fields and goes the way of a block.
    if (records.size() == 1 && records.first().fields.size() == 1)
        pasteOne(records.first().fields.first());
    else
        pasteBlock(text);
}

void FcpBulkActions::pasteOne(const QString& text) {
    // As typing the value and leaving the cell: the same reading, check and save.
    if (text.trimmed().isEmpty() || !m_w->cellAcceptsTyping())
        return;
    DbGrid* grid = m_w->dbgrdCFP;
    grid->leaveCell();
    Field* field = grid->fieldOfColumn(grid->currentLogicalColumn());
    if (!field)
        return;
    m_w->SemDigitacao = false;
    if (!m_w->myqryFCP->isEditing())
        m_w->dsFCP->edit();
    field->setText(text);
    const WriteOrigin::Override origin(WriteOrigin::paste());
    m_w->dbgrdCFPColExit();
    m_w->SemDigitacao = true;
    grid->viewport()->update();
}

void FcpBulkActions::pasteBlock(const QString& text) {
    DbGrid* grid = m_w->dbgrdCFP;
    Query* q = m_w->myqryFCP;
    grid->leaveCell();
    if (!q->isActive() || q->isEmpty())
        refuse(QStringLiteral("Não há produtos listados para receber o bloco colado."));
    const QList<DelimitedText::Record> records = DelimitedText::split(text, u'\t');
    const int row0 = grid->currentRow();
    // The columns from the cursor's rightwards as the user sees them: those scrolled out of view
    // past the kept product columns are not among them.
    QList<int> targets;
    for (int v = grid->selectedIndex(); v < grid->columnCountLogical(); ++v)
        if (!grid->horizontalHeader()->isSectionHidden(grid->horizontalHeader()->logicalIndex(v)))
            targets.append(v);

    struct Planned {
        QString uf, ncm, ncmKey;
        int field;
        std::optional<double> fcp;
        int row; // a row of the listing with that NCM
    };
    QList<Planned> planned;
    QHash<QString, qsizetype> byKey; // uf + ncm key -> index in planned
    // Rows as the grid shows them: in the view of one row per NCM, one NCM each.
    const int gridRows = grid->model()->rowCount();
    for (int i = 0; i < int(records.size()); ++i) {
        const int row = grid->queryRow(row0 + i);
        if (row0 + i >= gridRows || row < 0)
            refuse(QStringLiteral(
                       "O bloco colado tem %1 linhas e passa da última linha da lista, a partir da linha "
                       "%2 do bloco.\n%3")
                       .arg(records.size())
                       .arg(i + 1)
                       .arg(kNothingWritten));
        const QString code = DbGridText::cellText(*q, row, *m_w->myqryFCPcodigoproduto);
        const QString description = q->textAt(row, m_w->myqryFCPdescricao->index());
        const QString ncm = q->textAt(row, m_w->myqryFCPncm->index());
        // One NCM as the listing groups it (the server's comparison where the loader knows it): its
        // first row names it.
        const std::vector<int> sameNcm = m_w->rowsWithTheNcmOf(row);
        const QString ncmOfRow = sameNcm.empty() ? FcpRules::ncmKey(ncm) : QString::number(sameNcm.front());
        const QStringList& cells = records[i].fields;
        for (int j = 0; j < int(cells.size()); ++j) {
            const int visual = targets.value(j, -1);
            auto refuseCell = [&](const QString& reason, const QString& uf) {
                refuse(QStringLiteral("%1\nProduto %2 (%3), NCM %4, UF %5. %6")
                           .arg(reason, code, description, ncm, uf.isEmpty() ? QStringLiteral("nenhuma") : uf,
                                kNothingWritten));
            };
            if (visual < 0)
                refuseCell(QStringLiteral("O bloco colado passa da última coluna da grade."), QString());
            const int logical = grid->horizontalHeader()->logicalIndex(visual);
            const DbColumn& column = grid->columnAt(logical);
            const QString uf = TfrmFCP_NCM_UF::ufOfField(column.fieldName);
            bool empty = false;
            const std::optional<double> fcp = NumberText::parse(cells[j], &empty);
            // The grid copies a UF that has not adhered as an empty cell, and such UFs sit between
            // the adhered ones: an empty cell there (or on a product column) is passed over, so that
            // a copied row pastes onto another. A value there is refused as it always was.
            const bool takesValues = !uf.isEmpty() && m_w->ufAdhered(uf, row);
            if (!takesValues && empty)
                continue;
            if (uf.isEmpty())
                refuseCell(QStringLiteral("A coluna %1 não recebe valores colados.").arg(column.title), uf);
            if (!takesValues)
                refuseCell(QStringLiteral("%1 não aderiu ao FCP: suas células não recebem valores.").arg(uf),
                           uf);
            if (!fcp && !empty)
                refuseCell(NumberText::invalidFloatMessage(cells[j], column.fieldName), uf);
            if (fcp && !FcpRules::withinLimit(*fcp))
                refuseCell(FcpRules::limitRefusal(*fcp), uf);
            const QString& key = ncmOfRow;
            const auto seen = byKey.constFind(uf + u'\x1f' + key);
            if (seen != byKey.constEnd()) {
                if (planned[*seen].fcp != fcp)
                    refuseCell(QStringLiteral("O NCM %1 recebe dois valores diferentes em %2 no bloco.")
                                   .arg(ncm, uf),
                               uf);
                continue;
            }
            byKey.insert(uf + u'\x1f' + key, planned.size());
            planned.append({uf, ncm, key, grid->fieldOfColumn(logical)->index(), fcp, row});
        }
    }

    QList<FcpWrite> writes;
    QList<FcpShown> shown; // what each cell written showed: written only while fcpuf still holds it
    QHash<QString, qsizetype> plannedOfShown; // uf + the NCM's text as written -> index in planned
    writes.reserve(planned.size());
    shown.reserve(planned.size());
    for (qsizetype i = 0; i < planned.size(); ++i) {
        const Planned& p = planned[i];
        writes.append({p.uf, p.ncm, p.fcp});
        shown.append({p.uf, p.ncm, valueShownAt(*q, p.row, p.field)});
        plannedOfShown.insert(p.uf + u'\x1f' + p.ncm, i);
    }
    WriteOrigin::mark(*q->connection(), WriteOrigin::paste());
    try {
        writeFcp(*q->connection(), writes, &shown);
    } catch (const FcpConflictError& conflict) {
        showConflictInTheGrid(conflict, [&](const FcpConflict& c) {
            const auto p = plannedOfShown.constFind(c.uf + u'\x1f' + c.ncm);
            return p == plannedOfShown.constEnd() ? std::pair(-1, -1)
                                                  : std::pair(planned[*p].row, planned[*p].field);
        });
        return;
    }

    // Every row of each NCM written shows its value, grouped as a typed save spreads.
    for (const Planned& p : planned)
        q->setStoredValues(m_w->rowsWithTheNcmOf(p.row), p.field, p.fcp ? QVariant(*p.fcp) : QVariant());
}

void FcpBulkActions::showConflictInTheGrid(
    const FcpConflictError& conflict, const std::function<std::pair<int, int>(const FcpConflict&)>& cellOf) {
    // Another clerk saved some of these cells after the grid showed them: nothing was written.
    // Those cells (every row of their NCM) show what fcpuf holds now, read under the write's lock;
    // the others already showed it. The cursor and the scroll stay where they were.
    Query* q = m_w->myqryFCP;
    for (const FcpConflict& c : conflict.conflicts()) {
        const auto [row, field] = cellOf(c);
        if (row < 0 || field < 0)
            continue;
        q->setStoredValues(m_w->rowsWithTheNcmOf(row), field, c.now ? QVariant(*c.now) : QVariant());
    }
    m_w->dbgrdCFP->viewport()->update();
    MessageBoxes::current().showRefusal(fcpConflictText(conflict.conflicts(), FcpShownIn::Grid) +
                                        QStringLiteral("\nA grade mostra agora os valores atuais."));
}

void FcpBulkActions::applyToAll(const QString& uf) {
    Query* q = m_w->myqryFCP;
    DbGrid* grid = m_w->dbgrdCFP;
    grid->leaveCell();
    if (!ufAdheredNow(uf))
        return;
    const std::optional<QString> answer = Prompts::current().askText(
        QStringLiteral("Aplicar um percentual a todos os NCMs listados em %1").arg(uf),
        QStringLiteral("Percentual de FCP:"));
    if (!answer || answer->trimmed().isEmpty())
        return;
    Field* field = q->fieldByName(u'_' + uf);
    // The same reading and refusals as a cell of that column.
    const std::optional<double> fcp = NumberText::parse(*answer);
    if (!fcp)
        throw DbError(NumberText::invalidFloatMessage(*answer, field->fieldName()));
    if (!FcpRules::withinLimit(*fcp))
        refuse(FcpRules::limitRefusal(*fcp));

    // One write per NCM as the listing groups them (the server's comparison where the loader knows
    // it): the count asked about is that of the NCMs the view of one row per NCM shows.
    int groups = 0;
    const std::vector<int> groupOf = m_w->ncmGroupsOfRows(&groups);
    std::vector<char> written(size_t(groups), 0);
    // The row whose value the grid showed for each NCM: its first listing row, all of whose rows
    // hold the same value; in the view of one row per NCM, the row that view shows.
    std::vector<int> shownRow(size_t(groups), -1);
    for (int r = 0; r < int(groupOf.size()); ++r)
        if (groupOf[size_t(r)] >= 0 && shownRow[size_t(groupOf[size_t(r)])] < 0)
            shownRow[size_t(groupOf[size_t(r)])] = r;
    if (grid->showsGroups())
        for (int g = 0; g < grid->model()->rowCount(); ++g) {
            const int r = grid->queryRow(g);
            if (r >= 0 && r < int(groupOf.size()) && groupOf[size_t(r)] >= 0)
                shownRow[size_t(groupOf[size_t(r)])] = r;
        }
    QList<FcpWrite> writes;
    QList<FcpShown> shown;
    QHash<QString, int> rowOfNcm; // the NCM's text as written -> its shown row
    writes.reserve(groups);
    shown.reserve(groups);
    const int ncmField = m_w->myqryFCPncm->index();
    for (int r = 0; r < int(groupOf.size()); ++r)
        if (groupOf[size_t(r)] >= 0 && !written[size_t(groupOf[size_t(r)])]) {
            written[size_t(groupOf[size_t(r)])] = 1;
            const QString ncm = q->textAt(r, ncmField);
            const int seen = shownRow[size_t(groupOf[size_t(r)])];
            writes.append({uf, ncm, *fcp});
            shown.append({uf, ncm, valueShownAt(*q, seen, field->index())});
            rowOfNcm.insert(ncm, seen);
        }
    const QString question = QStringLiteral("Gravar %1 em %2 para %3 de %4?")
                                 .arg(field->displayText(*fcp), uf,
                                      plural(writes.size(), QStringLiteral("NCM"), QStringLiteral("NCMs")),
                                      plural(q->recordCount(), QStringLiteral("produto listado"),
                                             QStringLiteral("produtos listados")));
    if (!MessageBoxes::current().confirm(QStringLiteral("Aplicar percentual"), question))
        return;
    WriteOrigin::mark(*q->connection(), WriteOrigin::applyToAll());
    try {
        writeFcp(*q->connection(), writes, &shown);
    } catch (const FcpConflictError& conflict) {
        showConflictInTheGrid(conflict, [&](const FcpConflict& c) {
            return std::pair(rowOfNcm.value(c.ncm, -1), field->index());
        });
        return;
    }
    // Told once for every row: one signal a row made the grid answer 100 000 times.
    std::vector<int> all(size_t(q->recordCount()));
    std::iota(all.begin(), all.end(), 0);
    q->setStoredValues(all, field->index(), *fcp);
}

QByteArray FcpBulkActions::readTableFile(const QString& fileName) {
    const QFileInfo info(fileName);
    // A device or a pipe has no end to read to (and a pipe nobody writes would hold the open for
    // ever): a state's table is a file.
    if (!info.isFile())
        refuse(QStringLiteral("%1 não é um arquivo comum: escolha o arquivo da tabela de FCP.")
                   .arg(info.fileName()));
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw DbError(
            QStringLiteral("Não foi possível ler o arquivo %1: %2").arg(fileName, file.errorString()));
    // The size a file says it has is not what it gives: read no more than the limit and one byte.
    QByteArray bytes;
    for (;;) {
        const qint64 room = kMaxTableBytes + 1 - bytes.size();
        if (room <= 0)
            break;
        const QByteArray chunk = file.read(qMin<qint64>(room, 1024 * 1024));
        if (chunk.isEmpty())
            break;
        bytes += chunk;
    }
    if (file.error() != QFileDevice::NoError)
        throw DbError(
            QStringLiteral("Não foi possível ler o arquivo %1: %2").arg(fileName, file.errorString()));
    if (bytes.size() > kMaxTableBytes)
        refuse(QStringLiteral("O arquivo %1 tem mais de 32 MB: não parece uma tabela de FCP.")
                   .arg(info.fileName()));
    return bytes;
}

FcpTable FcpBulkActions::readTable(const QString& fileName, const QString& uf) {
    const QByteArray bytes = readTableFile(fileName);
    // A workbook is known by its content (a zip), or by its name when its content is not one.
    const bool workbook = fileName.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive);
#ifdef QUORVANE_XLSX
    if (workbook || XlsxReader::looksLikeZip(bytes)) {
        const XlsxReader::Sheet sheet = XlsxReader::firstSheet(bytes);
        if (!sheet.error.isEmpty())
            refuse(QStringLiteral("O arquivo %1 %2").arg(QFileInfo(fileName).fileName(), sheet.error));
        return readFcpTableRecords(sheet.rows, u'\t', uf);
    }
#else
    if (workbook)
        refuse(QStringLiteral("Esta versão do programa não lê planilhas do Excel (.xlsx): salve a tabela "
                              "como CSV e importe o arquivo CSV."));
#endif
    return readFcpTable(bytes, uf);
}

void FcpBulkActions::importTable(const QString& uf) {
    // The file, its plan and the preview's tables of a large import are freed on the way out;
    // glibc keeps freed pages of the heap resident: give them back once everything here is gone.
    struct GiveBackFreedPages {
        ~GiveBackFreedPages() {
#if defined(__GLIBC__)
            malloc_trim(0);
#endif
        }
    } giveBack;
    Query* q = m_w->myqryFCP;
    m_w->dbgrdCFP->leaveCell();
    if (!ufAdheredNow(uf))
        return;
    const QString caption = QStringLiteral("Importar tabela de FCP de %1").arg(uf);
#ifdef QUORVANE_XLSX
    const QString filter = QStringLiteral("Tabelas (*.csv *.txt *.xlsx);;Tabelas de texto (*.csv *.txt);;"
                                          "Pastas de trabalho do Excel (*.xlsx);;Todos os arquivos (*)");
#else
    const QString filter = QStringLiteral("Tabelas de texto (*.csv *.txt);;Todos os arquivos (*)");
#endif
    const QString fileName = Prompts::current().openFileName(caption, filter);
    if (fileName.isEmpty())
        return;
    const FcpTable table = readTable(fileName, uf);
    if (table.accepted.isEmpty() && table.refused.isEmpty())
        refuse(QStringLiteral("O arquivo %1 não tem nenhuma linha com NCM e percentual.")
                   .arg(QFileInfo(fileName).fileName()));
    Connection& connection = *q->connection();
    const QList<DeploymentNcm> deploymentNcms = readDeploymentNcms(connection);
    for (;;) {
        const FcpImportPlan plan = planFcpImport(table, uf, deploymentNcms, readStoredFcp(connection, uf));
        FcpImportPreview preview(plan, fileName, m_w);
        if (preview.exec() != QDialog::Accepted)
            return;
        const QList<FcpWrite> writes = plan.writes(preview.alsoWithoutProduct());
        const QList<FcpShown> shown = plan.shown(preview.alsoWithoutProduct());
        try {
            WriteOrigin::mark(connection, WriteOrigin::import(QFileInfo(fileName).fileName()));
            writeFcp(connection, writes, &shown);
        } catch (const FcpConflictError& conflict) {
            // Another clerk saved some of these rows after the preview was read: nothing was
            // written. Say which, then show the preview again on what fcpuf holds now.
            MessageBoxes::current().showRefusal(
                conflict.text() + QStringLiteral("\nA prévia será mostrada de novo com os valores atuais."));
            continue;
        }
        break;
    }
    refilterKeepingCursor();
}

void FcpBulkActions::refilterKeepingCursor() {
    // As after the adhesion dialog: read again, back on the product it was on (the column stays).
    const ListingPlace place = m_w->currentPlace();
    m_w->Filtra();
    m_w->restorePlace(place);
}

void FcpBulkActions::exportList() {
    DbGrid* grid = m_w->dbgrdCFP;
    grid->leaveCell();
#ifdef QUORVANE_XLSX
    const QString filter = QStringLiteral("Arquivos CSV (*.csv);;Pastas de trabalho do Excel (*.xlsx)");
#else
    const QString filter = QStringLiteral("Arquivos CSV (*.csv)");
#endif
    const QString fileName = Prompts::current().saveFileName(QStringLiteral("Exportar lista"),
                                                             QStringLiteral("fcp-ncm-uf.csv"), filter);
    if (fileName.isEmpty())
        return;
    // The file dialog gives the name the suffix of the type chosen in it.
    const bool workbook = fileName.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive);
    // Rows as the grid shows them: one per NCM in that view.
    const int rows = !m_w->myqryFCP->isActive() ? 0
                     : grid->showsGroups()      ? grid->model()->rowCount()
                                                : m_w->myqryFCP->recordCount();
    std::unique_ptr<QProgressDialog> progress;
    if (rows >= LongList) {
        progress = std::make_unique<QProgressDialog>(QStringLiteral("Exportando a lista…"),
                                                     QStringLiteral("Cancelar"), 0, rows, m_w);
        progress->setObjectName(QStringLiteral("prgExportar"));
        progress->setWindowTitle(QStringLiteral("Exportar lista"));
        progress->setWindowModality(Qt::WindowModal);
        progress->setMinimumDuration(0);
        progress->setAutoClose(false);
        progress->show();
    }
    const DbGridText::Progress step = [&](int done, int) {
        if (!progress)
            return true;
        progress->setValue(done);
        return !progress->wasCanceled();
    };
#ifdef QUORVANE_XLSX
    if (workbook) {
        XlsxExport::write(*grid, fileName, shownAsInTheGrid(), step);
        return;
    }
#else
    if (workbook)
        refuse(QStringLiteral("Esta versão do programa não grava planilhas do Excel (.xlsx): escolha CSV."));
#endif
    const QByteArray bytes = DbGridText::semicolonSeparated(*grid, shownAsInTheGrid(), step);
    progress.reset();
    if (bytes.isEmpty())
        return; // abandoned: nothing is written
    WholeFile::write(fileName, bytes);
}
