// One table component for the long lists: a head of columns, rows drawn
// only where they are in sight (windowedList), a total line under them and
// actions per row. Each column is { label, className, cell(item) } where
// cell gives the text shown (also its title, for a cell cut by its width);
// `actions(item)` gives the row's buttons. The columns' widths are the
// table's CSS grid (its `--columns`).
import { el, setText, windowedList } from "./ui.js";

export const table = (box, { columns, rowHeight = 40, rowsInSight = 10, actions, rowClass }) => {
  const head = box.querySelector(".table-head");
  head.replaceChildren(
    ...columns.map((c) => el("span", c.className || "", c.label)),
    el("span", "cell-actions", ""),
  );
  const list = box.querySelector(".table-rows");
  const drawRow = (item) => {
    const row = el("div", `table-row ${rowClass ? rowClass(item) : ""}`.trim());
    row.setAttribute("role", "row");
    for (const column of columns) {
      const value = column.cell(item);
      const cell = el("span", column.className || "", value);
      cell.title = value;
      row.append(cell);
    }
    const buttons = actions ? actions(item) : [];
    const cell = el("span", "cell-actions");
    cell.append(...buttons);
    row.append(cell);
    return row;
  };
  const rows = windowedList(list, { rowHeight, rowsInSight, drawRow });
  const total = box.querySelector(".table-total");
  return {
    show: rows.show,
    // The line under the rows: what the rows shown add up to.
    total: (line) => setText(total, line),
  };
};

// A row's button: `data-<data>` holds the record's id.
export const rowButton = (label, data, id) => {
  const button = el("button", "ghost", label);
  button.type = "button";
  button.dataset[data] = String(id ?? "");
  return button;
};
