# gnuplot -c sizes.gp DATA OUTPUT [LOW HIGH]: the size distribution of the spots, as sizefit
# reports it (DATA is its table without the summary line), with the size limits used. gridfind
# runs it in its work folder on names of its own, so that no name a user chose reaches gnuplot,
# which gives a leading "<", "|" or "$" a meaning of its own.
data = ARG1
set terminal pngcairo size 800,500 noenhanced
set output ARG2
set xlabel 'spot size (box diagonal, pixels)'
set ylabel 'share of the spots'
set y2label 'cumulative share'
set ytics nomirror
set y2tics
set y2range [0:1]
set key left top box opaque
if (ARGC >= 4) {
  low = real(ARG3)
  high = real(ARG4)
  set arrow 1 from first low, graph 0 to first low, graph 1 nohead dashtype 2 lc rgb '#b02020'
  set arrow 2 from first high, graph 0 to first high, graph 1 nohead dashtype 2 lc rgb '#b02020'
  set label 1 'size limits' at first high, graph 0.95 right offset -1,0 tc rgb '#b02020'
  set xrange [0:high + 1]
}
plot data using 1:2 with impulses lw 4 lc rgb '#4060c0' title 'sizes found', \
     '' using 1:4 axes x1y2 with steps lw 2 lc rgb '#208040' title 'cumulative share found', \
     '' using 1:5 axes x1y2 with lines lw 2 dashtype 3 lc rgb '#d08000' title 'fitted normal, cumulative'
