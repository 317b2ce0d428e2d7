/** Even nothing fills one page. */
export const pageCount = (total, pageSize) => Math.max(1, Math.ceil(total / pageSize));

/** The wanted page of a list, counted from 1 and held inside the range. */
export function paginate(list, wanted, pageSize) {
  const pages = pageCount(list.length, pageSize);
  const page = Math.min(Math.max(wanted, 1), pages);
  return { page, pages, items: list.slice((page - 1) * pageSize, page * pageSize) };
}
