"""ezdxf's drawing add-on's picture of a DXF, on white paper, of a given view
box and pixel size, so that it lies pixel on pixel over ours:
ezdxf_picture.py DXF PNG MINX MINY MAXX MAXY WIDTH HEIGHT"""
import sys

import ezdxf
import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
from ezdxf.addons.drawing import Frontend, RenderContext  # noqa: E402
from ezdxf.addons.drawing.matplotlib import MatplotlibBackend  # noqa: E402
from ezdxf.addons.drawing.properties import LayoutProperties  # noqa: E402


def main(source, target, minx, miny, maxx, maxy, width, height):
    doc = ezdxf.readfile(source)
    dpi = 100
    figure = plt.figure(figsize=(width / dpi, height / dpi), dpi=dpi)
    axes = figure.add_axes([0, 0, 1, 1])
    context = RenderContext(doc)
    # draw_layout sets the layout's colours afresh unless it is given them:
    # white paper, so that colour 7 (texts among them) is drawn black.
    paper = LayoutProperties.from_layout(doc.modelspace())
    paper.set_colors("#ffffff")
    Frontend(context, MatplotlibBackend(axes, adjust_figure=False)).draw_layout(
        doc.modelspace(), finalize=True, layout_properties=paper)
    axes.set_xlim(minx, maxx)
    axes.set_ylim(miny, maxy)
    axes.set_aspect("auto")
    axes.axis("off")
    figure.savefig(target, dpi=dpi, facecolor="#ffffff")


if __name__ == "__main__":
    a = sys.argv[1:]
    main(a[0], a[1], *map(float, a[2:6]), int(a[6]), int(a[7]))
