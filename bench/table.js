// The benchmarks' one table. Its columns are fixed, so that a row can be printed as soon as it is measured.

const WIDTHS = [54, 12, 22, 12];

const print = (...cells) =>
  console.log(
    cells
      .map((cell, column) => cell.padEnd(WIDTHS[column] ?? 0))
      .join("  ")
      .trimEnd(),
  );

export const printHeading = () => print("work", "figure", "ratio", "target", "verdict");

/** A row without a `target` is there for comparison. */
export function printRow({ work, figure, ratio = "", target, met }) {
  print(work, figure, ratio, ...(target ? [target, met ? "met" : "MISSED"] : []));
}

export function printMemory(work, megabytes, limit) {
  printRow({ work, figure: `${megabytes.toFixed(1)} MB`, target: `≤ ${limit} MB`, met: megabytes <= limit });
}

export const duration = (ms) => (ms < 1000 ? `${ms.toPrecision(3)} ms` : `${(ms / 1000).toFixed(2)} s`);
