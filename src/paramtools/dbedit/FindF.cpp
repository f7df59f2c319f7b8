/*
 * Searches parameters by name, description or unit and lists the hits in a grid. Button3Click
 * copies the fields into Search, runs it and has fillGrid redraw the grid from its result; a click
 * on a header cell sorts inside Search and redraws the same way. A double-click on a hit opens the
 * parameter editor for its code, which needs the device that RunModal sets.
 */
#include "FindF.h"

#include "RecordEditor.h"
#include "app/MainCore.h"
#include "common/LangText.h"
#include "paramtools/paramedit/UpdateParamF.h"
#include "widgets/ColumnResize.h"
#include "widgets/GridRows.h"
#include "widgets/Named.h"
#include "widgets/UserPrompt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// In pixels, 800 together in a window 860 wide. A column added to TParamSearch without an entry
// here would get width 0.
constexpr int Widths[TParamSearch::Columns] = {80, 320, 80, 90, 90, 90, 50};
} // namespace

TFindF::TFindF(QWidget* parent, TMainCore& core, TUserPrompt& prompt)
    : QDialog(parent)
    , Search(core)
    , FPrompt(prompt) {
    setObjectName(QStringLiteral("FindF"));
    const TLangText text(core.English);

    Edit1 = Named(new QLineEdit(this), "Edit1");
    CkB_Name = Named(new QCheckBox(QStringLiteral("名称："), this), "CkB_Name");
    CkB_Name->setChecked(true);
    CkB_Detail = Named(new QCheckBox(QStringLiteral("描述："), this), "CkB_Detail");
    CkB_Unit = Named(new QCheckBox(text("单位：", "Unit"), this), "CkB_Unit");
    ComboBox1 = Named(new QComboBox(this), "ComboBox1");
    ComboBox1->setEditable(true);
    ComboBox1->addItems(TRecordEditor::Units());
    // Adding items makes the first unit current; clearing the text lets the field start empty.
    ComboBox1->setCurrentText(QString());
    ComboBox1->setMinimumWidth(90);
    Button3 = Named(new QPushButton(text("查找", "Find"), this), "Button3");
    // Enter in the search text starts the search.
    Button3->setDefault(true);

    SGrid = Named(new QTableWidget(2, TParamSearch::Columns, this), "SGrid");
    // Row 0 of the grid serves as the header, because its cells can be clicked to sort; hits start
    // at row 1.
    SGrid->horizontalHeader()->hide();
    SGrid->verticalHeader()->hide();
    SGrid->verticalHeader()->setDefaultSectionSize(24);
    SGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Has to come before the loop below: item(0, c) is null until the header cells exist.
    SetHeaderRow(SGrid, TParamSearch::HeaderTexts(core.English));
    for (int c = 0; c < TParamSearch::Columns; ++c) {
        SGrid->item(0, c)->setToolTip(text("单击排序", "click to sort"));
        SGrid->setColumnWidth(c, Widths[c]);
    }
    new TColumnResize(SGrid);
    fillGrid();

    auto* top = new QHBoxLayout;
    top->addWidget(Edit1, 1);
    top->addWidget(CkB_Name);
    top->addWidget(CkB_Detail);
    top->addWidget(CkB_Unit);
    top->addWidget(ComboBox1);
    top->addWidget(Button3);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(SGrid, 1);
    resize(860, 480);

    connect(Button3, &QPushButton::clicked, this, &TFindF::Button3Click);
    connect(SGrid, &QTableWidget::cellClicked, this, [this](int row, int col) {
        if (row != 0) return;
        Search.SortBy(col);
        fillGrid();
    });
    connect(SGrid, &QTableWidget::cellDoubleClicked, this, [this](int row) { SGridDblClick(row); });
}

void TFindF::RunModal(TDeviceClass* listDevice) {
    // Set before the dialog runs, since SGridDblClick opens nothing while D1 is null.
    Search.D1 = listDevice;
    setWindowTitle(Search.Title());
    FPrompt.RunModal(*this);
}

void TFindF::Button3Click() {
    // Search works on copies, so what is typed later does not reach it until the next click on
    // this button.
    Search.Edit1 = Edit1->text();
    Search.ByName = CkB_Name->isChecked();
    Search.ByDetail = CkB_Detail->isChecked();
    Search.ByUnit = CkB_Unit->isChecked();
    Search.Unit = ComboBox1->currentText();
    const QString message = Search.Search();
    // Drawn before the message, so the grid already shows the new state behind the message box.
    fillGrid();
    if (!message.isEmpty()) FPrompt.ShowMessage(message);
}

void TFindF::SGridDblClick(int row) {
    const QString code = Search.Cell(row, TParamSearch::ColCode);
    // A row without a code has nothing to edit. EditorWindow is tested before it is called, and
    // its result once more below, as it may return no editor.
    if (code.isEmpty() || !Search.D1 || !EditorWindow) return;
    if (TUpdateParamF* editor = EditorWindow()) editor->RunModal(Search.D1, code, QString());
}

void TFindF::fillGrid() {
    // The count includes the header: with 3, rows 1 and 2 are filled. Shrinking it removes rows
    // left from a longer result, while the header cells in row 0 stay untouched.
    SGrid->setRowCount(Search.RowCount());
    for (int r = 1; r < Search.RowCount(); ++r) {
        for (int c = 0; c < TParamSearch::Columns; ++c)
            CellItem(SGrid, r, c)->setText(Search.Cell(r, c));
    }
}
