# Sourced by the gridfind benchmarks: the table of steps by size.
# The table of steps by size; a step run twice in one run (spotmask when the background is
# uneven) counts with its sum. Arguments: size=N before each size's times file. The figure is
# the times file's column $field (default 2, the wall clock seconds).
table() {
  awk -F '\t' -v field="${field:-2}" '
    FNR == 1 { sizes[++columns] = size }
    !($1 in seen) { seen[$1] = 1; steps[++rows] = $1 }
    { took[$1, size] += $field }
    END {
      printf "%-26s", "step"
      for (c = 1; c <= columns; ++c) printf " %9s", sizes[c] "^2"
      for (c = 2; c <= columns; ++c) printf " %11s", "k " sizes[c - 1] "-" sizes[c]
      printf "\n"
      for (r = 1; r <= rows; ++r) {
        s = steps[r]
        printf "%-26s", s
        for (c = 1; c <= columns; ++c) {
          if ((s, sizes[c]) in took) printf " %9.3f", took[s, sizes[c]]; else printf " %9s", "-"
        }
        for (c = 2; c <= columns; ++c) {
          a = took[s, sizes[c - 1]]
          b = took[s, sizes[c]]
          pixels = (sizes[c] / sizes[c - 1]) ^ 2
          if (a > 0 && b > 0) printf " %11.2f", log(b / a) / log(pixels); else printf " %11s", "-"
        }
        printf "\n"
      }
    }' "$@"
}

