# Draws a stand-in game trace as PNG plots (gnuplot 5).
#   gnuplot -e "trace='out/trace.csv'; outdir='out'" tools/standin/plot.gp
# reads trace.csv and, beside it, trace-hidden.csv and trace-segments.csv
# (written by SkyrimSE.exe --play ... --trace out/trace.csv) and writes
# fov.png, near.png, height.png, offsets.png, turn.png and hidden.png into outdir.

if (!exists("trace")) trace = 'trace.csv'
if (!exists("outdir")) outdir = '.'
stem = trace[1:strlen(trace) - 4]
hidden = stem . '-hidden.csv'
segments = stem . '-segments.csv'

set datafile separator ','
set terminal pngcairo size 1600,600 font ',10'
set grid xtics ytics
set key outside right top
set xlabel 'frame'
# The situations along the bottom, one tick where each begins.
set xtics rotate by 60 right font ',8'
situations = "segments using 1:(NaN):xticlabels(3) skip 1 notitle"

set output outdir . '/fov.png'
set title 'Field of view'
set ylabel 'degrees'
plot trace using 1:4 skip 1 with steps lw 2 title 'world FOV', \
     trace using 1:5 skip 1 with steps lw 2 title 'first-person FOV', \
     @situations

set output outdir . '/near.png'
set title 'Near clipping distance of the camera node'
set ylabel 'units'
plot trace using 1:6 skip 1 with steps lw 2 title 'near distance', \
     @situations

set output outdir . '/height.png'
set title 'Height above the player: the camera following the bobbing head'
set ylabel 'z - player z (units)'
plot trace using 1:($12-$40) skip 1 with lines lw 2 title 'camera', \
     trace using 1:($15-$40) skip 1 with lines lw 1 dt 2 title 'head', \
     trace using 1:($9-$40) skip 1 with lines lw 1 dt 3 title 'game camera', \
     @situations

set output outdir . '/offsets.png'
set title 'Distances of the camera from the head and from the player'
set ylabel 'units'
plot trace using 1:16 skip 1 with lines lw 2 title 'camera - head', \
     trace using 1:41 skip 1 with lines lw 1 title 'camera - player', \
     @situations

set output outdir . '/turn.png'
set title 'Turn away from the game camera: the camera takes its part of the turn of the head'
set ylabel 'degrees'
plot trace using 1:45 skip 1 with lines lw 1 dt 2 title 'head', \
     trace using 1:46 skip 1 with lines lw 2 title 'camera', \
     @situations

set output outdir . '/hidden.png'
set title 'Nodes hidden during the world update'
set ylabel ''
set ytics font ',8'
set yrange [-1:*]
plot hidden using 1:2:ytic(3) skip 1 with points pt 5 ps 0.6 title 'hidden', \
     @situations
