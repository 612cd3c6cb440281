// Text: the text, font and kind chosen on the page, placed at a picked base point. While the point is
// picked solids show as a wireframe; the picked point makes the final result.
var factory = vyn.command.createFactory("text");
var fonts = factory.getFonts();
var font = fonts.length > 0 ? fonts.item(0) : "";
for (var i = 0; i < fonts.length; ++i)
    if (fonts.item(i) == "DejaVu Sans")
        font = fonts.item(i);
// The page's options follow the inputs where the UI object binds pages to inputs; until then the
// command runs with these values.
factory.setInput(1, "Text");
factory.setInput(2, font);
factory.setInput(5, "solids");
factory.setInput(6, 10.0);
factory.setInput(7, 1.0);
vyn.ui.bindUIToInput("TextString", "value", factory.getInput(1));
vyn.ui.bindUIToInput("TextFont", "value", factory.getInput(2));
vyn.ui.bindUIToInput("TextBold", "checked", factory.getInput(3));
vyn.ui.bindUIToInput("TextItalic", "checked", factory.getInput(4));
vyn.ui.bindUIToInput("TextType", "value", factory.getInput(5));
vyn.ui.bindUIToInput("TextHeight", "value", factory.getInput(6));
vyn.ui.bindUIToInput("TextExtrusion", "value", factory.getInput(7));
factory.setInput(8, true);
var picker = vyn.ui.createPointPicker();
picker.bindResultFrame(factory.getInput(0));
if (picker.waitForEvent() && picker.event == "finished") {
    factory.setInput(8, false);
    factory.update();
    factory.commit();
} else {
    factory.cancel();
}
